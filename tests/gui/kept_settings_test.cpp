// SPDX-License-Identifier: GPL-3.0-or-later
// The settings a user keeps, over real controls and real files: a round
// trip, every kind of damaged file (each bad entry back to its start value
// with one line), the start values restored, and two processes saving at
// once leaving one whole file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/KeptSettings.h"
#include "controls/KnobB.h"
#include "controls/RadioGroup.h"

namespace zorvane {
namespace {

// A tool window with one control of each kind the settings keep, at start
// values that differ from the controls' defaults.
class Window {
 public:
  Window() {
    form.setObjectName(QStringLiteral("TTestF"));
    box = new QCheckBox(&form);
    box->setObjectName(QStringLiteral("ChBox"));
    slider = new QSlider(&form);
    slider->setObjectName(QStringLiteral("LiBar"));
    slider->setRange(-20, 20);
    slider->setValue(3);
    radio = new TRadioGroup(&form);
    radio->setObjectName(QStringLiteral("RGChoice"));
    radio->setItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    radio->setItemIndex(1);
    knob = new TKnobB(&form);
    knob->setObjectName(QStringLiteral("KnTurn"));
    knob->setDolniMez(-200);
    knob->setHorniMez(200);
    knob->setValue(-100);
    auto* unnamed = new QCheckBox(&form);  // a control without a name is not kept
    unnamed->setChecked(true);
    settings.AddControls(form);
  }

  void Change() {
    box->setChecked(true);
    slider->setValue(-7);
    radio->setItemIndex(2);
    knob->setValue(150);
  }
  void ExpectStart() const {
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(radio->ItemIndex(), 1);
    EXPECT_EQ(knob->Value(), -100);
  }

  QWidget form;
  QCheckBox* box;
  QSlider* slider;
  TRadioGroup* radio;
  TKnobB* knob;
  KeptSettings settings;
};

class KeptSettingsTest : public ::testing::Test {
 protected:
  QString Path() const { return folder.filePath(QStringLiteral("zorvane/zorvane.conf")); }
  void Write(const QByteArray& contents) const {
    QDir().mkpath(folder.filePath(QStringLiteral("zorvane")));
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
  }
  std::vector<std::string> Load(const Window& window) const {
    std::vector<std::string> lines;
    window.settings.Load(Path(), [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
  }

  QTemporaryDir folder;
};

TEST_F(KeptSettingsTest, SavedValuesComeBackAndTheStartValuesAreRestored) {
  {
    Window first;
    EXPECT_EQ(first.settings.Entries().size(), 4u);
    first.Change();
    QString reason;
    ASSERT_TRUE(first.settings.Save(Path(), reason)) << reason.toStdString();
  }
  Window second;
  EXPECT_TRUE(Load(second).empty());
  EXPECT_TRUE(second.box->isChecked());
  EXPECT_EQ(second.slider->value(), -7);
  EXPECT_EQ(second.radio->ItemIndex(), 2);
  EXPECT_EQ(second.knob->Value(), 150);
  second.settings.RestoreStart();
  second.ExpectStart();

  // No file: nothing changes, nothing is said.
  QFile::remove(Path());
  Window third;
  EXPECT_TRUE(Load(third).empty());
  third.ExpectStart();
}

TEST_F(KeptSettingsTest, EachBadEntryStaysAtItsStartValueWithOneLine) {
  struct Case {
    const char* name;
    QByteArray contents;
    size_t lines;
    bool boxApplied;  // the good entry ChBox=true still applies
  };
  const QByteArray good = "ChBox=true\n";
  for (const Case& c : {
           Case{"out of range", "[TTestF]\n" + good + "LiBar=21\nRGChoice=3\nKnTurn=-201\n", 3,
                true},
           Case{"not numbers", "[TTestF]\n" + good + "LiBar=abc\nRGChoice=1.5\nKnTurn=\n", 3, true},
           Case{"not a flag", "[TTestF]\nChBox=maybe\n", 1, false},
           Case{"a list", "[TTestF]\n" + good + "LiBar=1, 2\n", 1, true},
           Case{"empty", "", 0, false},
           Case{"another program's keys", "[Other]\nLiBar=9\n[TTestF]\nUnknown=1\n", 0, false},
           Case{"binary garbage", QByteArray("\x00\xff\xfe[\x01=\x02\n\x7f", 10), 1, false},
           Case{"cut off", "[TTestF]\n" + good + "LiBar=-", 1, true},
       }) {
    SCOPED_TRACE(c.name);
    Write(c.contents);
    Window window;
    const std::vector<std::string> lines = Load(window);
    EXPECT_EQ(lines.size(), c.lines);
    for (const std::string& line : lines)
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(window.box->isChecked(), c.boxApplied);
    EXPECT_EQ(window.slider->value(), 3);
    EXPECT_EQ(window.radio->ItemIndex(), 1);
    EXPECT_EQ(window.knob->Value(), -100);
  }
}

TEST_F(KeptSettingsTest, AFileThatCannotBeReadLeavesTheStartWithOneLine) {
  // A folder where the file should be.
  QDir().mkpath(Path());
  Window window;
  window.Change();
  window.settings.RestoreStart();
  EXPECT_EQ(Load(window).size(), 1u);
  window.ExpectStart();
  QString reason;
  EXPECT_FALSE(window.settings.Save(Path(), reason));
  EXPECT_FALSE(reason.isEmpty());
}

TEST_F(KeptSettingsTest, TwoProcessesSavingAtOnceLeaveOneWholeFile) {
  // Each writer saves forty settings that all carry its number, over and
  // over; whenever the file is read it is one writer's whole file.
  constexpr int kEntries = 40, kSaves = 60;
  std::vector<pid_t> writers;
  for (int writer = 1; writer <= 2; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      KeptSettings settings;
      for (int i = 0; i < kEntries; ++i)
        settings.Add({QStringLiteral("Group%1/Key%2").arg(i % 4).arg(i),
                      [writer] { return QString::number(writer); },
                      [](const QString&) { return true; },
                      {}});
      QString reason;
      bool ok = true;
      for (int n = 0; n < kSaves; ++n)
        ok = settings.Save(Path(), reason) && ok;
      _exit(ok ? 0 : 1);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  bool running = true;
  while (running) {
    running = false;
    for (const pid_t pid : writers)
      running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    if (!QFile::exists(Path()))
      continue;
    QSettings file(Path(), QSettings::IniFormat);
    ASSERT_EQ(file.status(), QSettings::NoError);
    const QStringList keys = file.allKeys();
    if (keys.isEmpty())
      continue;
    ASSERT_EQ(keys.size(), kEntries);
    const QString first = file.value(keys.first()).toString();
    for (const QString& key : keys)
      ASSERT_EQ(file.value(key).toString(), first) << key.toStdString();
    ++reads;
  }
  for (const pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace zorvane

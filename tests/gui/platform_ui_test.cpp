// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, the standard error box and termination signals, on Qt's
// offscreen platform with the program's own application class.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <csignal>
#include <functional>
#include <stdexcept>

#include "platform/ErrorBox.h"
#include "platform/MessageBoxes.h"
#include "platform/QtTranslations.h"
#include "platform/TerminationSignals.h"

namespace zorvane {
namespace {

// Showing a message box here blocks until it is closed, so a test first arms a timer whose
// callback runs inside the box's own event loop, copies what is on screen and clicks OK; the
// blocked call then returns and the test compares the copy. The error box test works the same way,
// but gets its box by posting an event whose handler throws. The signal test waits on a spy while
// the event loop delivers. They depend on the application object that main keeps alive around
// RUN_ALL_TESTS.
struct SeenBox {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  QString buttonText;
};

// Runs `then` on the box once it is open, records what it shows, closes it.
void CloseNextBox(SeenBox& seen, std::function<void()> then = {}) {
  // Must be armed before the call that opens the box, since that call does not return while the
  // box is up. `seen` is held by reference and has to outlive the timer; `then` is copied.
  QTimer::singleShot(50, [&seen, then] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves just this lambda, not the test that armed it.
    ASSERT_NE(box, nullptr) << "no modal box open";
    seen.text = box->text();
    seen.caption = box->windowTitle();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.buttonText = box->buttons().value(0)->text();
    // Runs while the box is still modal, so `then` can test what happens behind an open box.
    if (then)
      then();
    // The click ends the box's event loop and lets the blocked caller go on.
    box->button(QMessageBox::Ok)->click();
  });
}

TEST(MessageBoxes, ShowTextCaptionIconAndOneOkButton) {
  struct Case {
    BoxIcon icon;
    QMessageBox::Icon qt;
  };
  for (Case c : {Case{BoxIcon::None, QMessageBox::NoIcon},
                 Case{BoxIcon::Information, QMessageBox::Information},
                 Case{BoxIcon::Error, QMessageBox::Critical}}) {
    // Fresh for each case, so a value left from the previous box cannot satisfy the checks.
    SeenBox seen;
    CloseNextBox(seen);
    ShowMessageBox(QStringLiteral("Nelze otevřít vstupní zařízení"), QStringLiteral("Error"),
                   c.icon);
    EXPECT_EQ(seen.text, QStringLiteral("Nelze otevřít vstupní zařízení"));
    EXPECT_EQ(seen.caption, QStringLiteral("Error"));
    EXPECT_EQ(seen.icon, c.qt);
    EXPECT_EQ(seen.buttons, 1);
  }
}

// Qt's own texts in Czech: the file dialog's labels and buttons, the
// buttons Qt names itself; a caption of the program's own stays as given.
TEST(QtTranslations, StandardDialogsAndButtonsSpeakCzech) {
  ASSERT_TRUE(InstallQtTranslations())
      << "qt6-translations-l10n in " << QtTranslationsFolder().toStdString();
  EXPECT_TRUE(InstallQtTranslations()) << "once is enough";
  QFileDialog dialog(nullptr, QStringLiteral("Otevřít soubor"), QDir::tempPath(),
                     QStringLiteral("Zvukové soubory (*.wav)"));
  // A native dialog would have no Qt child widgets for findChildren to read.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  QStringList shown;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    shown << label->text();
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    shown << button->text();
  // The separator keeps a match from running across two neighbouring texts. The & in the expected
  // words is Qt's shortcut mark, which text() returns as well.
  const QString all = shown.join(u'|');
  for (const char* czech : {"Hledat v:", "Název &souboru:", "Soubory typu:", "&Otevřít", "Zrušit"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(czech))) << czech << " in " << all.toStdString();
  for (const char* english : {"Look in:", "File name:", "Cancel"})
    EXPECT_FALSE(all.contains(QString::fromUtf8(english)))
        << english << " in " << all.toStdString();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Otevřít soubor"));
  dialog.close();

  SeenBox seen;
  QString cancel;
  // With a delay of 0 this still waits for an event loop, and the next one to run is the box's
  // own.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The program's box has OK alone, so Cancel is added here to read the label Qt gives it.
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    cancel = box->button(QMessageBox::Cancel)->text();
    seen.caption = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(QStringLiteral("Nelze otevřít vstupní zařízení"), QStringLiteral("Error"),
                 BoxIcon::Error);
  EXPECT_EQ(cancel, QStringLiteral("Zrušit"));
  EXPECT_EQ(seen.caption, QStringLiteral("Error"));
}

TEST(MessageBoxes, TimersGoOnWhileABoxIsOpen) {
  int ticks = 0;
  QTimer frames;
  QObject::connect(&frames, &QTimer::timeout, [&ticks] { ++ticks; });
  frames.start(1);
  SeenBox seen;
  // Stays at -1 if the callback never runs, which fails the final check.
  int ticksWhenOpen = -1;
  QTimer::singleShot(300, [&] {
    // Taken before the click, so ticks after the box has closed do not count. A 1 ms timer could
    // fire about 300 times by now; the bound of 10 leaves room for a slow machine.
    ticksWhenOpen = ticks;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(QStringLiteral("x"), QStringLiteral("y"), BoxIcon::None);
  EXPECT_GT(ticksWhenOpen, 10);
}

// Throws on QEvent::User and passes other events on to QObject. The count goes up before the
// throw, so a delivery that ends in an exception is counted too.
class Throwing : public QObject {
 public:
  int events = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User)
      return QObject::event(e);
    ++events;
    throw std::runtime_error("chyba v obsluze");
  }
};

TEST(ErrorBox, EscapingExceptionIsShownAndTheProgramGoesOn) {
  Throwing target;
  SeenBox seen;
  int eventsWhileOpen = 0;
  // While the first box is open, the same fault three more times: no second box.
  CloseNextBox(seen, [&] {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    eventsWhileOpen = target.events;
  });
  // postEvent takes ownership of the event. The processEvents below delivers it, the exception
  // becomes a box, and the call returns once the timer has closed that box, so `seen` is filled by
  // then.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.text, QStringLiteral("chyba v obsluze"));
  EXPECT_EQ(seen.caption, ApplicationTitle());
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  // One event opened the box and three more were delivered behind it: 1 + 3 = 4.
  EXPECT_EQ(eventsWhileOpen, 4);
  // A box queued for one of the three later faults would be open now.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Afterwards a new fault gets its own box again.
  SeenBox again;
  CloseNextBox(again);
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(again.text, QStringLiteral("chyba v obsluze"));
  EXPECT_EQ(target.events, 5);
}

TEST(TerminationSignals, ArriveAsQtSignalsAndDoNotKill) {
  TerminationSignals termination;
  // The object and the spy must both exist before the raise: by default SIGTERM and SIGHUP end the
  // process, and the spy records just what is emitted after it is made.
  QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  // Passes only if a signal is emitted during the wait, so delivery comes through the event loop
  // and not from within raise.
  ASSERT_TRUE(spy.wait(2000));
  // One wait may return after the first signal alone; this goes on until both are in or 2 seconds
  // pass without another.
  while (spy.count() < 2 && spy.wait(2000)) {
  }
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
  EXPECT_EQ(spy.at(1).at(0).toInt(), SIGHUP);
}

}  // namespace
}  // namespace zorvane

// The order matters: GoogleTest takes its own flags out of argv before Qt reads it, and the
// platform variable must be set before the application is constructed, because Qt picks its
// platform plugin there.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery) makes no application: it starts
  // nothing that threads.
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  // Run by hand, without CTest's environment, it still needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  zorvane::ErrorReportingApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvane"));
  return RUN_ALL_TESTS();
}

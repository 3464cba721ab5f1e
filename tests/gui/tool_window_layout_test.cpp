// SPDX-License-Identifier: GPL-3.0-or-later
// The three tool windows on Qt's offscreen platform, measured as the style
// paints them: every control's text and indicator inside its parent (a radio
// group's items inside its frame, below its title) and inside the window,
// none under another control; the detector's captions at every position of
// both track bars in several locales, exactly as the user reads them. Each
// window's picture goes to build/tests/gui/ to look at.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>

#include "audio/Detek_f.h"
#include "audio/SpectrumState.h"
#include "controls/Nahled_f.h"
#include "controls/RadioGroup.h"
#include "controls/TrackBarW.h"
#include "platform/display/DXDraw.h"
#include "scene/Stav3D_f.h"
#include "tests/gui/LayoutFaults.h"

namespace zorvane {
namespace {

// One line a fault, empty when there is none.
std::string Faults(const QWidget& window) {
  return test::LayoutFaults(&window).join(u'\n').toStdString();
}

void ExpectLaidOut(QWidget& window) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(Faults(window), "") << window.windowTitle().toStdString();
}

void SavePicture(QWidget& window, const char* name) {
  EXPECT_TRUE(window.grab().save(QStringLiteral(ZORVANE_PICTURE_DIR "/") +
                                 QString::fromLatin1(name) + QStringLiteral(".png")));
}

TEST(ToolWindowLayout, ViewWindowShowsEveryControlWhole) {
  SpectrumState spectrum;
  spectrum.SetGridSize(24, 24);
  TNahledF window(spectrum);
  ExpectLaidOut(window);
  SavePicture(window, "view_window_layout");
}

TEST(ToolWindowLayout, RendererWindowShowsEveryControlWhole) {
  TDXDraw display;
  SpectrumState spectrum;
  TStav3DF window(display, spectrum);
  ExpectLaidOut(window);
  SavePicture(window, "renderer_window_layout");
}

// A radio group lays its items out in the frame's inner area, whatever the
// font makes of the title's height.
TEST(ToolWindowLayout, RadioGroupItemsStayInsideTheFrameAtEveryFontSize) {
  for (int pixels : {9, 11, 13, 16}) {
    SCOPED_TRACE(pixels);
    QWidget window;
    window.resize(140, 140);
    QFont font = window.font();
    font.setPixelSize(pixels);
    window.setFont(font);
    TRadioGroup group(&window);
    group.setTitle(QStringLiteral("Rastr"));
    group.setItems({QStringLiteral("16 x 16"), QStringLiteral("24 x 24"), QStringLiteral("32 x 32"),
                    QStringLiteral("64 x 64")});
    group.setGeometry(10, 10, 120, 4 * pixels + 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(Faults(window), "");
  }
}

// The layout checker itself: it sees a caption that is cut, an item circle
// across its group's frame and a text under a neighbour.
TEST(ToolWindowLayout, TheCheckFindsCutAndCoveredParts) {
  SpectrumState spectrum;
  spectrum.SetGridSize(24, 24);
  TNahledF window(spectrum);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Label1->resize(60, window.Label1->height());
  window.RGRastr->Button(0)->move(window.RGRastr->Button(0)->x(), 0);
  window.ChPohyb->move(window.ChPohyb->x(), window.ChSloupce->y() + 6);
  const QString faults = test::LayoutFaults(&window).join(u'\n');
  EXPECT_TRUE(faults.contains(QStringLiteral("Label1 is cut"))) << faults.toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("inner area"))) << faults.toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("lies under ChPohyb"))) << faults.toStdString();
}

struct LocaleCase {
  const char* name;
  // The captions at the ends and at the start.
  const char* lowest;
  const char* start;
  const char* highest;
  const char* lowestLevel;
  const char* startLevel;
};

class DetectorLayout : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().name))); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(DetectorLayout, CaptionsReadInFullAtEveryPosition) {
  const LocaleCase& c = GetParam();
  SpectrumState spectrum;
  TDetekF window(spectrum);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.LaFreq->text().toStdString(), c.start);
  EXPECT_EQ(window.LaUroven->text().toStdString(), c.startLevel);

  window.LiFreq->setValue(1);
  EXPECT_EQ(window.LaFreq->text().toStdString(), c.lowest);
  window.LiFreq->setValue(200);
  EXPECT_EQ(window.LaFreq->text().toStdString(), c.highest);
  window.LiUroven->setValue(-20);
  EXPECT_EQ(window.LaUroven->text().toStdString(), c.lowestLevel);

  for (int p = window.LiFreq->minimum(); p <= window.LiFreq->maximum(); ++p) {
    window.LiFreq->setValue(p);
    ASSERT_EQ(Faults(window), "") << window.LaFreq->text().toStdString();
  }
  for (int p = window.LiUroven->minimum(); p <= window.LiUroven->maximum(); ++p) {
    window.LiUroven->setValue(p);
    ASSERT_EQ(Faults(window), "") << window.LaUroven->text().toStdString();
  }
  if (QString::fromLatin1(c.name) == QStringLiteral("cs_CZ")) {
    window.LiFreq->setValue(200);
    SavePicture(window, "detector_window_layout");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DetectorLayout,
    ::testing::Values(
        LocaleCase{"cs_CZ", "10,77 Hz", "21,53 Hz", "2153,32 Hz", "-20,00 dB", "0,00 dB"},
        LocaleCase{"en_US", "10.77 Hz", "21.53 Hz", "2153.32 Hz", "-20.00 dB", "0.00 dB"},
        LocaleCase{"de_DE", "10,77 Hz", "21,53 Hz", "2153,32 Hz", "-20,00 dB", "0,00 dB"},
        LocaleCase{"C", "10.77 Hz", "21.53 Hz", "2153.32 Hz", "-20.00 dB", "0.00 dB"}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane

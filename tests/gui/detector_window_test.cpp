// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "audio/Detek_f.h"
#include "audio/SpectrumState.h"
#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"
#include "tests/gui/WindowSystemWheel.h"

namespace zorvane {
namespace {

// Gives each test a fresh window over its own SpectrumState. The tests act on the window's
// controls and read the results from that state, the captions and the global WheelTarget.
class DetectorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captions follow the default locale, so it is fixed before the window is built. Otherwise
    // "21.53 Hz" would depend on the machine running the test.
    QLocale::setDefault(QLocale::c());
    // Neither start value, so the window is seen to set both.
    spectrum.StartBin = 0;
    spectrum.LevelGain = 0.0f;
    // WheelTarget is global and outlives a window, so a pointer left by the previous test must not
    // be carried into this one.
    WheelTarget = nullptr;
    window = std::make_unique<TDetekF>(spectrum);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The window goes before the state it was built on, and before the default locale changes
    // back.
    window.reset();
    QLocale::setDefault(QLocale::system());
  }

  // Crossing a control or label with the mouse is what sets WheelTarget, so the wheel test calls
  // this before it turns the wheel.
  void MoveOver(QWidget* w) { QTest::mouseMove(w, w->rect().center()); }

  SpectrumState spectrum;
  std::unique_ptr<TDetekF> window;
};

TEST_F(DetectorWindowTest, StartsWithBinTwoAndUnitGain) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Detektor"));
  EXPECT_EQ(window->size(), QSize(356, 82));
  EXPECT_TRUE(window->windowFlags() & Qt::Tool);
  // Above its own main window only, not above every program.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // SetUp stored 0 and 0.0 here, so these values can only have come from building and showing the
  // window.
  EXPECT_EQ(spectrum.StartBin, 2);
  EXPECT_EQ(spectrum.LevelGain, 1.0f);
  EXPECT_FALSE(spectrum.LogAmplitude);
  // One step of the frequency bar is about 10.77 Hz, so the start position 2 reads 21.53 Hz.
  EXPECT_EQ(window->LaFreq->text(), QStringLiteral("21.53 Hz"));
  EXPECT_EQ(window->LaUroven->text(), QStringLiteral("0.00 dB"));
  EXPECT_EQ(window->Label1->text(), QStringLiteral("Počáteční frekvence:"));
  EXPECT_EQ(window->Label2->text(), QStringLiteral("Posun úrovně:"));
  EXPECT_EQ(window->ChLogarit->text(), QStringLiteral("Amplituda v logaritmickém měřítku"));
  EXPECT_EQ(window->LaFreq->font().pixelSize(), 16);
  EXPECT_TRUE(window->LaFreq->font().bold());
  EXPECT_EQ(window->LiFreq->geometry(), QRect(112, 24, 150, 25));
  EXPECT_EQ(window->LiUroven->geometry(), QRect(112, 52, 150, 25));
  EXPECT_EQ(window->LiFreq->WheelSens(), 50);
  // Tab order: check box, frequency, level.
  const auto nextTabStop = [](QWidget* w) {
    // Labels and other widgets that do not take the Tab key are part of the focus chain too, so
    // the walk skips them. The chain is a ring, which is why the last check comes back to the
    // check box.
    do
      w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  EXPECT_EQ(nextTabStop(window->ChLogarit), window->LiFreq);
  EXPECT_EQ(nextTabStop(window->LiFreq), window->LiUroven);
  EXPECT_EQ(nextTabStop(window->LiUroven), window->ChLogarit);
}

// Exactly as the user reads them: two decimals, the locale's decimal
// separator, never a digit group (the window's layout test shows them whole).
TEST_F(DetectorWindowTest, CaptionsInTheUsersNumberFormat) {
  struct Case {
    int position;
    const char* point;  // C and English
    const char* comma;  // Czech and German
  };
  const QLocale czech(QLocale::Czech, QLocale::Czechia);
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  // The last two positions pass 1000 Hz, where a locale's usual formatting could put in a group
  // separator, such as "1,001.29" in English.
  for (Case k : {Case{1, "10.77 Hz", "10,77 Hz"}, Case{2, "21.53 Hz", "21,53 Hz"},
                 Case{93, "1001.29 Hz", "1001,29 Hz"}, Case{200, "2153.32 Hz", "2153,32 Hz"}}) {
    SCOPED_TRACE(k.position);
    EXPECT_EQ(TDetekF::FrequencyCaption(k.position, QLocale::c()).toStdString(), k.point);
    EXPECT_EQ(TDetekF::FrequencyCaption(k.position, english).toStdString(), k.point);
    EXPECT_EQ(TDetekF::FrequencyCaption(k.position, czech).toStdString(), k.comma);
    EXPECT_EQ(TDetekF::FrequencyCaption(k.position, german).toStdString(), k.comma);
  }
  EXPECT_EQ(TDetekF::LevelCaption(-20, QLocale::c()), QStringLiteral("-20.00 dB"));
  EXPECT_EQ(TDetekF::LevelCaption(-20, czech), QStringLiteral("-20,00 dB"));
  EXPECT_EQ(TDetekF::LevelCaption(5, czech), QStringLiteral("5,00 dB"));
  EXPECT_EQ(TDetekF::LevelCaption(0, german), QStringLiteral("0,00 dB"));

  // The window writes its captions in the user's locale.
  QLocale::setDefault(czech);
  TDetekF czechWindow(spectrum);
  // Changing the value in code runs the bar's handler, which rewrites the caption, so no mouse or
  // key event is needed.
  czechWindow.LiFreq->setValue(200);
  EXPECT_EQ(czechWindow.LaFreq->text().toStdString(), "2153,32 Hz");
}

TEST_F(DetectorWindowTest, HandlersWriteTheSettings) {
  window->LiUroven->setValue(20);
  // The gain is exponential in the bar's position: 20 gives exp(3.026), about 20.61, and -20
  // further down gives the reciprocal, 1 / 20.61 or about 0.0485.
  EXPECT_NEAR(spectrum.LevelGain, std::exp(3.026), 1e-4);
  EXPECT_NEAR(spectrum.LevelGain, 20.61, 0.01);
  EXPECT_EQ(window->LaUroven->text(), QStringLiteral("20.00 dB"));
  window->LiUroven->setValue(-20);
  EXPECT_NEAR(spectrum.LevelGain, 0.0485, 1e-4);

  window->LiFreq->setValue(200);
  EXPECT_EQ(spectrum.StartBin, 200);
  EXPECT_EQ(window->LaFreq->text(), QStringLiteral("2153.32 Hz"));

  // A real click first, then a change from code: both ways of switching the box must reach
  // LogAmplitude.
  QTest::mouseClick(window->ChLogarit, Qt::LeftButton);
  EXPECT_TRUE(spectrum.LogAmplitude);
  window->ChLogarit->setChecked(false);  // code changing it runs the handler too
  EXPECT_FALSE(spectrum.LogAmplitude);
}

// Moving the mouse chooses the target and turning the wheel moves it, wherever in the window the
// wheel event lands. The values carry over from step to step, so the order of the blocks matters.
TEST_F(DetectorWindowTest, WheelStepsTheControlWhoseLabelWasLastUnderTheMouse) {
  window->LiFreq->setValue(100);
  window->LiUroven->setValue(0);

  MoveOver(window->Label2);
  EXPECT_EQ(WheelTarget, window->LiUroven);
  // An angle of 120 is one notch of an ordinary wheel, turned away from the user. It lowers the
  // level bar by 2 and, further down, the frequency bar by 10.
  WheelOver(window->LiFreq, 120);  // over the other bar: still the target moves
  EXPECT_EQ(window->LiUroven->value(), -2);
  EXPECT_EQ(window->LiFreq->value(), 100);

  // The label showing the value selects its bar just as the descriptive label does for the level
  // bar above.
  MoveOver(window->LaFreq);
  EXPECT_EQ(WheelTarget, window->LiFreq);
  WheelOver(window->Label2, 120);
  EXPECT_EQ(window->LiFreq->value(), 90);
  // A notch the other way, sent to the window itself, takes the bar from 90 back to 100.
  WheelOver(window.get(), -120);
  EXPECT_EQ(window->LiFreq->value(), 100);

  // Over the check box or the empty window the wheel does nothing here.
  MoveOver(window->ChLogarit);
  // The check box replaces the frequency bar as the target, so the next notch has no bar to move.
  EXPECT_EQ(WheelTarget, window->ChLogarit);
  WheelOver(window->ChLogarit, 120);
  // This point is clear of both bars, which end before x 262 and start at y 24.
  QTest::mouseMove(window.get(), QPoint(340, 10));
  EXPECT_EQ(WheelTarget, window.get());
  WheelOver(window.get(), 120);
  // Both bars still hold what the earlier notches left, so neither of the last two wheel movements
  // reached them.
  EXPECT_EQ(window->LiFreq->value(), 100);
  EXPECT_EQ(window->LiUroven->value(), -2);
}

}  // namespace
}  // namespace zorvane

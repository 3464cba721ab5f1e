// SPDX-License-Identifier: GPL-3.0-or-later
// The wheel track bar: its wheel steps through WheelStep, the change events
// they raise, and how it takes part in WheelTarget.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"

namespace zorvane {
namespace {

// A window that counts the mouse moves reaching it.
class CountingWindow : public QWidget {
 public:
  CountingWindow() { setMouseTracking(true); }
  int moves = 0;

 protected:
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

class TrackBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 100);
    bar = new TTrackBarW(&window);
    bar->setGeometry(112, 24, 150, 25);
    bar->setRange(1, 200);
    bar->setValue(100);
    WheelTarget = nullptr;
  }
  CountingWindow window;
  TTrackBarW* bar = nullptr;
};

TEST_F(TrackBarTest, NewTrackBar) {
  TTrackBarW fresh;
  EXPECT_EQ(fresh.WheelSens(), 50);
  EXPECT_FALSE(fresh.WheelRevers());
  EXPECT_EQ(fresh.orientation(), Qt::Horizontal);
  EXPECT_EQ(fresh.tickPosition(), QSlider::TicksBelow);
  fresh.setWheelSens(2000);
  EXPECT_EQ(fresh.WheelSens(), 1000);
  fresh.setWheelSens(-1);
  EXPECT_EQ(fresh.WheelSens(), 0);
}

TEST_F(TrackBarTest, WheelStepMovesAndRaisesOneChange) {
  QSignalSpy changes(bar, &QSlider::valueChanged);
  EXPECT_TRUE(bar->WheelStep(120));
  EXPECT_EQ(bar->value(), 90);
  EXPECT_TRUE(bar->WheelStep(-120));
  EXPECT_EQ(bar->value(), 100);
  bar->setWheelRevers(true);
  EXPECT_TRUE(bar->WheelStep(120));
  EXPECT_EQ(bar->value(), 110);
  ASSERT_EQ(changes.count(), 3);
  EXPECT_EQ(changes[0][0].toInt(), 90);
}

TEST_F(TrackBarTest, StepThatClampingCancelsRaisesNoChange) {
  bar->setValue(2);
  QSignalSpy changes(bar, &QSlider::valueChanged);
  EXPECT_TRUE(bar->WheelStep(120));
  EXPECT_EQ(bar->value(), 1);
  EXPECT_TRUE(bar->WheelStep(120));  // already at Min
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(TrackBarTest, WheelIsIgnoredWhenOff) {
  QSignalSpy changes(bar, &QSlider::valueChanged);
  bar->setEnabled(false);
  EXPECT_FALSE(bar->WheelStep(120));
  bar->setEnabled(true);
  bar->setWheelSens(0);
  EXPECT_FALSE(bar->WheelStep(120));
  bar->setWheelSens(50);
  bar->setRange(7, 7);
  EXPECT_FALSE(bar->WheelStep(120));
  EXPECT_EQ(bar->value(), 7);
  EXPECT_EQ(changes.count(), 1);  // only the setRange above
}

TEST_F(TrackBarTest, MouseMoveMakesItTheWheelTargetAndStopsThere) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseMove(window.windowHandle(), QPoint(20, 80));  // the free area
  EXPECT_EQ(window.moves, 1);
  EXPECT_TRUE(WheelTarget.isNull());
  QTest::mouseMove(window.windowHandle(), QPoint(150, 36));  // over the bar
  EXPECT_EQ(WheelTarget.data(), bar);
  EXPECT_EQ(window.moves, 1);
}

// Left unaccepted, a wheel event from the system goes on to the window,
// whose handler steps the WheelTarget.
TEST_F(TrackBarTest, ItsOwnWheelHandlingLeavesTheEventToTheWindow) {
  const QPointF at(40, 12);  // bar pixels
  QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  EXPECT_FALSE(wheel.isAccepted());
  EXPECT_EQ(bar->value(), 100);
}

}  // namespace
}  // namespace zorvane

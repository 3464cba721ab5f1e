// SPDX-License-Identifier: GPL-3.0-or-later
// The frame timer in a real event loop: its spacing, its lag count, its
// switches, its pacing by the display's presentation, and its silence while
// the display is not on the screen.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/display/DXDraw.h"
#include "platform/display/DXTimer.h"
#include "platform/display/PresentPacer.h"
#include "tests/support/MapWindow.h"

namespace zorvane {
namespace {

struct Recorded {
  std::vector<qint64> atNs;
  std::vector<int> lags;
};

void Record(TDXTimer& timer, Recorded& r, QElapsedTimer& clock) {
  QObject::connect(&timer, &TDXTimer::timer, [&r, &clock](int lag) {
    r.atNs.push_back(clock.nsecsElapsed());
    r.lags.push_back(lag);
  });
}

TEST(FrameTimer, EventsNeverComeSoonerThanTheInterval) {
  for (int interval : {1, 16}) {
    SCOPED_TRACE(interval);
    TDXTimer timer;
    timer.SetActiveOnly(false);
    timer.SetInterval(interval);
    QElapsedTimer clock;
    clock.start();
    Recorded r;
    Record(timer, r, clock);
    QTest::qWait(300);
    ASSERT_GT(r.atNs.size(), 5u);
    for (size_t i = 1; i < r.atNs.size(); ++i)
      EXPECT_GE(r.atNs[i] - r.atNs[i - 1], interval * 1000000LL - 100000) << i;
    for (int lag : r.lags)
      EXPECT_GE(lag, 1);
  }
}

TEST(FrameTimer, DisabledItRaisesNothing) {
  TDXTimer timer;
  timer.SetActiveOnly(false);
  timer.SetInterval(1);
  QElapsedTimer clock;
  clock.start();
  Recorded r;
  Record(timer, r, clock);
  timer.SetEnabled(false);
  QTest::qWait(100);
  EXPECT_TRUE(r.atNs.empty());
  timer.SetEnabled(true);
  QTest::qWait(100);
  EXPECT_FALSE(r.atNs.empty());
}

TEST(FrameTimer, MeasuresItsRateOncePerSecond) {
  TDXTimer timer;
  timer.SetActiveOnly(false);
  timer.SetInterval(20);  // at most 50 per second
  int events = 0;
  QObject::connect(&timer, &TDXTimer::timer, [&events](int) { ++events; });
  QTest::qWait(600);
  EXPECT_EQ(timer.FrameRate(), 0);
  QTest::qWait(700);
  EXPECT_GT(timer.FrameRate(), 10);
  EXPECT_LE(timer.FrameRate(), 50);
}

// A display shown on the virtual X server and ready to draw, and a frame
// timer at the shortest interval paced by it (the timer goes first).
class FrameTimerOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    display.resize(160, 120);
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    display.Initialize();
    ASSERT_TRUE(display.CanDraw());
    // Made once the display is up, so its measuring starts there.
    timer_ = std::make_unique<TDXTimer>();
    timer().SetActiveOnly(false);
    timer().SetInterval(1);
    timer().SetDisplay(&display);
  }

  TDXTimer& timer() { return *timer_; }

  TDXDraw display;

 private:
  std::unique_ptr<TDXTimer> timer_;
};

TEST_F(FrameTimerOnDisplay, WaitsForTheDisplayToPresentTheLastFrame) {
  int events = 0, presented = 0;
  bool pendingAtEvent = false;
  QObject::connect(&display, &TDXDraw::presented, [&presented] { ++presented; });
  QObject::connect(&timer(), &TDXTimer::timer, [&](int) {
    ++events;
    pendingAtEvent = pendingAtEvent || display.PresentPending();
    display.MakeCurrent();
    display.Flip();
  });
  QTest::qWait(300);
  EXPECT_GT(events, 3);
  EXPECT_FALSE(pendingAtEvent);  // every event came after the previous flip was shown
  EXPECT_GE(presented, events - 1);
}

// On this virtual X server presenting does not wait for the screen: the
// timer measures that and then keeps its events a refresh period apart
// (never less than half of one); with refresh pacing off it does not.
TEST_F(FrameTimerOnDisplay, KeepsToTheScreensRefreshWherePresentingDoesNotWait) {
  ASSERT_NE(display.screen(), nullptr);
  const double refreshHz = PresentPacer::RefreshOrDefault(display.screen()->refreshRate());
  ASSERT_TRUE(timer().RefreshPacing());
  QElapsedTimer clock;
  clock.start();
  Recorded paced;
  QObject::connect(&timer(), &TDXTimer::timer, [&](int) {
    if (timer().RefreshPaced())
      paced.atNs.push_back(clock.nsecsElapsed());
    display.MakeCurrent();
    display.Flip();
  });
  QTest::qWait(1500);
  EXPECT_TRUE(timer().RefreshPaced());
  ASSERT_GT(paced.atNs.size(), 10u);
  const auto halfPeriodNs = static_cast<qint64>(0.5e9 / refreshHz);
  for (size_t i = 1; i < paced.atNs.size(); ++i)
    EXPECT_GE(paced.atNs[i] - paced.atNs[i - 1], halfPeriodNs - 1000000) << i;

  timer().SetRefreshPacing(false);
  EXPECT_FALSE(timer().RefreshPaced());
}

// Unmapped (as a window manager minimises it) the display cannot draw and
// the timer raises nothing at all; mapped again, the first event follows its
// exposure at once.
TEST_F(FrameTimerOnDisplay, SilentWhileTheDisplayIsNotExposedAndAtOnceWhenItIs) {
  QElapsedTimer clock;
  clock.start();
  int events = 0;
  qint64 exposedNs = -1, firstAfterNs = -1;
  QObject::connect(&timer(), &TDXTimer::timer, [&](int) {
    ++events;
    if (exposedNs >= 0 && firstAfterNs < 0)
      firstAfterNs = clock.nsecsElapsed();
    display.MakeCurrent();
    display.Flip();
  });
  QObject::connect(&display, &TDXDraw::exposedChanged, [&](bool exposed) {
    if (exposed)
      exposedNs = clock.nsecsElapsed();
  });
  QTest::qWait(100);
  EXPECT_GT(events, 3);

  test::SetMapped(display.windowHandle(), false);
  for (int i = 0; i < 200 && display.Exposed(); ++i)
    QTest::qWait(10);
  ASSERT_FALSE(display.Exposed());
  EXPECT_TRUE(display.isVisible());
  EXPECT_FALSE(display.CanDraw());
  QTest::qWait(50);
  const int hiddenFrom = events;
  QTest::qWait(400);
  EXPECT_EQ(events, hiddenFrom) << "no event while unmapped";

  test::SetMapped(display.windowHandle(), true);
  for (int i = 0; i < 200 && events == hiddenFrom; ++i)
    QTest::qWait(5);
  ASSERT_GT(events, hiddenFrom);
  ASSERT_GE(exposedNs, 0);
  EXPECT_TRUE(display.CanDraw());
  // Within a frame's time of the exposure (the fault was a 100 ms pace);
  // the margin is for a loaded machine.
  EXPECT_LT(firstAfterNs - exposedNs, 50 * 1000000LL);
}

}  // namespace
}  // namespace zorvane

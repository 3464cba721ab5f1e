// The frame timer in a real event loop: its spacing, its lag count, its
// switches, and its pacing by the display's presentation.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "platform/display/DXDraw.h"
#include "platform/display/DXTimer.h"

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

TEST(FrameTimer, WaitsForTheDisplayToPresentTheLastFrame) {
  TDXDraw display;
  display.resize(160, 120);
  display.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
  display.Initialize();
  ASSERT_TRUE(display.CanDraw());

  TDXTimer timer;
  timer.SetActiveOnly(false);
  timer.SetInterval(1);
  timer.SetDisplay(&display);
  int events = 0, presented = 0;
  bool pendingAtEvent = false;
  QObject::connect(&display, &TDXDraw::presented, [&presented] { ++presented; });
  QObject::connect(&timer, &TDXTimer::timer, [&](int) {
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

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/display/FrameRateMeter.h"

namespace zorvane {
namespace {

TEST(FrameRateMeter, ZeroUntilTheFirstFullSecond) {
  FrameRateMeter meter;
  meter.Restart(0);
  for (int64_t t = 10; t < 1000; t += 10)
    meter.Event(t);
  EXPECT_EQ(meter.FrameRate(), 0);
  meter.Event(1000);  // the hundredth event, 1000 ms after the start
  EXPECT_EQ(meter.FrameRate(), 100);
}

TEST(FrameRateMeter, RoundsEventsPerElapsedMillisecondsAndRestarts) {
  struct Case {
    int events;
    int64_t lastMs;
    int32_t rate;
  };
  // 25 events, the last at 1000 ms: 25; 60 over 1250 ms: 48; 3 over 1200 ms
  // = 2.5: halves go to the even neighbour; 7 over 2000 ms = 3.5 -> 4.
  for (const Case c :
       {Case{25, 1000, 25}, Case{60, 1250, 48}, Case{3, 1200, 2}, Case{7, 2000, 4}}) {
    SCOPED_TRACE(c.events);
    FrameRateMeter meter;
    meter.Restart(0);
    for (int i = 1; i < c.events; ++i)
      meter.Event(i);  // early events, no measurement
    meter.Event(c.lastMs);
    EXPECT_EQ(meter.FrameRate(), c.rate);
  }
  // After a measurement the count starts again from that moment.
  FrameRateMeter meter;
  meter.Restart(0);
  meter.Event(1000);
  EXPECT_EQ(meter.FrameRate(), 1);
  for (int64_t t = 1100; t <= 2000; t += 100)
    meter.Event(t);
  EXPECT_EQ(meter.FrameRate(), 10);
  meter.Event(2500);  // half a second later: the old value stands
  EXPECT_EQ(meter.FrameRate(), 10);
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The measure of whether presenting waits for the screen, and the pace kept
// where it does not, on a clock the test supplies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/display/PresentPacer.h"

namespace zorvane {
namespace {

constexpr int64_t kMs = 1000000;

// Presents kSamples frames `spacingNs` apart from `startNs`; the last time.
int64_t Present(PresentPacer& pacer, int64_t startNs, int64_t spacingNs, double refreshHz) {
  int64_t at = startNs;
  for (int i = 0; i < PresentPacer::kSamples; ++i, at += spacingNs)
    pacer.Presented(at, refreshHz);
  return at - spacingNs;
}

TEST(PresentPacer, PacedOnlyWherePresentingRunsAheadOfTheScreen) {
  struct Case {
    double refreshHz;
    int64_t spacingNs;  // between presentations
    bool paced;
  };
  for (Case c : {Case{60.0, 3 * kMs, true},        // 333 a second on a 60 Hz screen
                 Case{60.0, 16667 * 1000, false},  // the screen's own rate: it waits
                 Case{60.0, 16 * kMs, false},      // the motion's 16 ms interval
                 Case{60.0, 14 * kMs, false},      // within the margin
                 Case{144.0, 7 * kMs, false},      // a fast screen keeping up
                 Case{30.0, 16 * kMs, true},       // twice a 30 Hz screen
                 Case{0.0, 3 * kMs, true}}) {      // no rate given: taken as 60 Hz
    SCOPED_TRACE(c.refreshHz);
    SCOPED_TRACE(c.spacingNs);
    PresentPacer pacer;
    Present(pacer, 1000 * kMs, c.spacingNs, c.refreshHz);
    EXPECT_EQ(pacer.Paced(), c.paced);
  }
}

TEST(PresentPacer, FewerPresentationsDecideNothingAndResetMeasuresAfresh) {
  PresentPacer pacer;
  for (int i = 0; i < PresentPacer::kSamples - 1; ++i)
    pacer.Presented(i * kMs, 60.0);
  EXPECT_FALSE(pacer.Paced());
  pacer.Presented(PresentPacer::kSamples * kMs, 60.0);
  EXPECT_TRUE(pacer.Paced());
  pacer.Reset();
  EXPECT_FALSE(pacer.Paced());
  EXPECT_EQ(pacer.DueNs(5 * kMs), 5 * kMs) << "unpaced: due at once";
}

// Paced, the events keep one period apart on average though each comes on
// a whole millisecond, and never closer than half a period.
TEST(PresentPacer, EventsKeepToTheRefreshPeriod) {
  PresentPacer pacer;
  int64_t now = Present(pacer, 0, 2 * kMs, 60.0);
  ASSERT_TRUE(pacer.Paced());
  const int64_t periodNs = 16666666;
  pacer.Event(now, 60.0);
  const int64_t first = now;
  int64_t last = now;
  int64_t closest = INT64_MAX;
  for (int i = 0; i < 600; ++i) {
    const int64_t due = pacer.DueNs(last);
    now = (due + kMs - 1) / kMs * kMs;  // the event loop wakes on a whole millisecond
    closest = std::min(closest, now - last);
    pacer.Event(now, 60.0);
    last = now;
  }
  EXPECT_NEAR(static_cast<double>(last - first) / 600.0, static_cast<double>(periodNs), 0.01e6);
  EXPECT_GE(closest, 16 * kMs);
  // An event an hour late: the next is not due at once, but half a period on.
  now += 3600LL * 1000 * kMs;
  pacer.Event(now, 60.0);
  EXPECT_EQ(pacer.DueNs(now), now + periodNs / 2);
}

}  // namespace
}  // namespace zorvane

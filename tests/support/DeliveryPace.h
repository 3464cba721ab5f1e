// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: how a running recorder's blocks arrive. Over a stretch of
// recording it counts the blocks and the separate arrivals (a block more
// than 10 ms after the one before, so the blocks a source hands over in one
// piece count once), on the recorder's data event, which it takes for the
// count and clears afterwards.
//
// The test's main thread; the count itself runs on the capture thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

#include "audio/WaveRec.h"
#include "tests/support/MessageLog.h"

namespace zorvane::test {

struct DeliveryPace {
  int blocks = 0;
  int arrivals = 0;
};

// Lets `settle` pass first (a change of delivery takes a moment), then
// counts over `stretch`.
inline DeliveryPace MeasureDeliveryPace(TWaveRec& recorder, std::chrono::milliseconds settle,
                                        std::chrono::milliseconds stretch) {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  DeliveryPace pace;
  bool counting = false;
  Clock::time_point last{};
  recorder.SetOnData([&](const void*) {
    std::lock_guard guard(lock);
    const Clock::time_point now = Clock::now();
    if (counting) {
      ++pace.blocks;
      if (now - last > std::chrono::milliseconds(10))
        ++pace.arrivals;
    }
    last = now;
  });
  RunFor(settle);
  {
    std::lock_guard guard(lock);
    counting = true;
  }
  RunFor(stretch);
  recorder.ClearOnData();  // returns once no call of the count runs
  return pace;
}

// With relaxed delivery asked for: every block comes (1.5 s is 32.3 blocks
// of 2048 samples), in at most four arrivals of ten; after `unrelax`, about
// one arrival a block again (a loaded machine may take two in one wake-up
// now and then).
inline void ExpectFewerArrivalsWhileRelaxed(TWaveRec& recorder,
                                            const std::function<void()>& unrelax) {
  using std::chrono::milliseconds;
  const DeliveryPace relaxed = MeasureDeliveryPace(recorder, milliseconds(500), milliseconds(1500));
  EXPECT_GE(relaxed.blocks, 26);
  EXPECT_LE(relaxed.arrivals * 10, relaxed.blocks * 4) << relaxed.arrivals << " arrivals";
  unrelax();
  const DeliveryPace usual = MeasureDeliveryPace(recorder, milliseconds(500), milliseconds(1500));
  EXPECT_GE(usual.blocks, 26);
  EXPECT_GE(usual.arrivals * 2, usual.blocks) << usual.arrivals << " arrivals";
  EXPECT_GE(usual.arrivals, 2 * relaxed.arrivals);
}

}  // namespace zorvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame timer's rate measurement: events are counted, and whenever at
// least 1000 ms have passed since the last measurement the rate becomes
// round(events x 1000 / elapsed ms) and the count starts again. 0 until the
// first measurement. Plain arithmetic on a millisecond clock the caller
// supplies; not thread safe (the timer's thread, the GUI thread).

#include <cstdint>

#include "base/Rounding.h"

namespace zorvane {

class FrameRateMeter {
 public:
  static constexpr int64_t kPeriodMs = 1000;

  // Starts measuring at nowMs with no events counted.
  void Restart(int64_t nowMs) {
    measuredAtMs_ = nowMs;
    events_ = 0;
  }

  // Counts one event at nowMs and measures when the period is over.
  void Event(int64_t nowMs) {
    ++events_;
    const int64_t elapsed = nowMs - measuredAtMs_;
    if (elapsed >= kPeriodMs) {
      frameRate_ =
          RoundHalfEven(static_cast<double>(events_) * 1000.0 / static_cast<double>(elapsed));
      events_ = 0;
      measuredAtMs_ = nowMs;
    }
  }

  int32_t FrameRate() const { return frameRate_; }

 private:
  int64_t measuredAtMs_ = 0;
  int64_t events_ = 0;
  int32_t frameRate_ = 0;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether presenting a frame waits for the screen, measured, and the pace the
// frame timer keeps where it does not. A swap that waits for the vertical
// sync lets no more frames through than the screen shows; where it does not
// (software rendering, many virtual machines and remote desktops) the loop
// would draw frames no one sees, several for each the screen shows. So the
// presentations are timed: kSamples of them in a row coming faster than
// kFasterThanRefresh times the screen's refresh rate say the swap does not
// wait, and from then on (until Reset) the frame timer's events keep at
// least one refresh period apart on average, never less than half of one.
//
// Plain arithmetic on a nanosecond clock the caller supplies; not thread
// safe (the GUI thread).

#include <cstdint>

namespace zorvane {

class PresentPacer {
 public:
  static constexpr int kSamples = 30;
  static constexpr double kFasterThanRefresh = 1.25;
  // For a screen that gives no refresh rate.
  static constexpr double kDefaultRefreshHz = 60.0;

  // Measures afresh (a new surface, another screen); unpaced meanwhile.
  void Reset() {
    paced_ = false;
    samples_ = 0;
    nextDueNs_ = -1;
  }

  // A frame was presented at nowNs on a screen of refreshHz.
  void Presented(int64_t nowNs, double refreshHz) {
    if (paced_)
      return;
    if (samples_ == 0)
      firstNs_ = nowNs;
    if (++samples_ < kSamples)
      return;
    const double seconds = static_cast<double>(nowNs - firstNs_) * 1e-9;
    const double rate = seconds > 0.0 ? (kSamples - 1) / seconds : 1e9;
    paced_ = rate > kFasterThanRefresh * RefreshOrDefault(refreshHz);
    samples_ = 0;
  }

  // The swap has been measured not to wait.
  bool Paced() const { return paced_; }

  // While paced, the earliest time of the next frame event, given that the
  // last one came at lastEventNs (-1 for none); without pacing, lastEventNs.
  int64_t DueNs(int64_t lastEventNs) const {
    if (!paced_ || lastEventNs < 0 || nextDueNs_ < 0)
      return lastEventNs;
    return nextDueNs_;
  }

  // A frame event came at nowNs: the next is due one period after this one's
  // own due time (so the average keeps to the refresh rate though the event
  // loop wakes on whole milliseconds), and at least half a period from now.
  void Event(int64_t nowNs, double refreshHz) {
    if (!paced_)
      return;
    const auto periodNs = static_cast<int64_t>(1e9 / RefreshOrDefault(refreshHz));
    const int64_t fromDue = nextDueNs_ < 0 ? nowNs + periodNs : nextDueNs_ + periodNs;
    nextDueNs_ = fromDue > nowNs + periodNs / 2 ? fromDue : nowNs + periodNs / 2;
  }

  static double RefreshOrDefault(double refreshHz) {
    return refreshHz >= 1.0 ? refreshHz : kDefaultRefreshHz;
  }

 private:
  bool paced_ = false;
  int samples_ = 0;
  int64_t firstNs_ = 0;
  int64_t nextDueNs_ = -1;
};

}  // namespace zorvane

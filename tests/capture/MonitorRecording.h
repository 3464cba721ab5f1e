// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: what the private server's null sink plays, recorded from its
// monitor (44100 Hz mono) in small pieces, each sample with the time it was
// on the monitor, by the latency the server reports for the recording: the
// reference for "when a sound is heard".
//
// Threads: made, read and ended by the test's main thread; the recording runs
// on a thread of its own, and Samples/TimeOf copy under a lock.

#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::test {

class MonitorRecording {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts recording the monitor of `sink` on the server the process's
  // libpulse is pointed at; Ready() false (with Failure()) when it could not.
  explicit MonitorRecording(const std::string& sink);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  bool Ready() const { return simple_ != nullptr; }
  const std::string& Failure() const { return failure_; }

  // The first sample from `from` on whose magnitude reaches `threshold`: its
  // index, if there is one yet.
  std::optional<size_t> FirstLoud(size_t from, int threshold);
  // The largest magnitude among the samples recorded since `from`.
  int PeakSince(size_t from);
  size_t Count();
  // A copy of the samples recorded so far.
  std::vector<int16_t> Samples();
  // When sample `index` was on the monitor (index < Count()).
  Clock::time_point TimeOf(size_t index);

 private:
  void Record();

  pa_simple* simple_ = nullptr;
  std::string failure_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<int16_t> samples_;
  // One time per piece read: when the piece's first sample was on the monitor.
  std::vector<Clock::time_point> pieceTimes_;
  std::thread thread_;
};

}  // namespace zorvane::test

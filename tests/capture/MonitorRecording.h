// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: what the private server's null sink plays, recorded from its
// monitor (44100 Hz mono) in small pieces, each sample with the time the
// sink plays it, by the latency the server reports for the recording (for
// a monitor a negative one: the sink renders ahead of playing): the
// reference for "when a sound is heard".
//
// Threads: made, read and ended by the test's main thread; the recording runs
// on libpulse's main-loop thread, and the readers copy under a lock.

#include <pulse/pulseaudio.h>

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

  bool Ready() const { return ready_; }
  const std::string& Failure() const { return failure_; }

  // The first sample from `from` on whose magnitude reaches `threshold`: its
  // index, if there is one yet.
  std::optional<size_t> FirstLoud(size_t from, int threshold);
  // The largest magnitude among the samples recorded since `from`.
  int PeakSince(size_t from);
  size_t Count();
  // A copy of the samples recorded so far.
  std::vector<int16_t> Samples();
  // When sample `index` was played by the sink (index < Count()).
  Clock::time_point TimeOf(size_t index);

 private:
  // Main-loop thread, its lock held: takes what has come.
  void Read();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
  std::string failure_;
  std::mutex lock_;
  std::vector<int16_t> samples_;
  // Each piece read: its first sample's index and when the sink played it.
  struct Piece {
    size_t start;
    Clock::time_point time;
  };
  std::vector<Piece> pieces_;
};

}  // namespace zorvane::test

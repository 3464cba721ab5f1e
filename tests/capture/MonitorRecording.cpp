// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/capture/MonitorRecording.h"

#include <pulse/error.h>

#include <algorithm>
#include <cstdlib>

namespace zorvane::test {

namespace {

constexpr int kRate = 44100;
// 256 frames (5.8 ms) a piece: fine enough for a timing to a millisecond or
// two once the reported latency is taken off.
constexpr size_t kPieceFrames = 256;

}  // namespace

MonitorRecording::MonitorRecording(const std::string& sink) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = kPieceFrames * 2;
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  const std::string monitor = sink + ".monitor";
  int error = 0;
  simple_ = pa_simple_new(nullptr, "zorvane-test", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                          &format, nullptr, &attr, &error);
  if (!simple_) {
    failure_ = pa_strerror(error);
    return;
  }
  samples_.reserve(kRate * 60);
  thread_ = std::thread([this] { Record(); });
}

MonitorRecording::~MonitorRecording() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  if (simple_)
    pa_simple_free(simple_);
}

void MonitorRecording::Record() {
  int16_t piece[kPieceFrames];
  while (!stop_) {
    int error = 0;
    if (pa_simple_read(simple_, piece, sizeof piece, &error) < 0)
      return;
    const Clock::time_point now = Clock::now();
    // What the client has not taken yet, from the oldest sample: the piece
    // just read ended that long ago.
    const pa_usec_t latency = pa_simple_get_latency(simple_, &error);
    const auto pieceUs = static_cast<int64_t>(kPieceFrames) * 1000000 / kRate;
    const Clock::time_point first =
        now - std::chrono::microseconds(static_cast<int64_t>(latency) + pieceUs);
    std::lock_guard guard(lock_);
    samples_.insert(samples_.end(), piece, piece + kPieceFrames);
    pieceTimes_.push_back(first);
  }
}

std::optional<size_t> MonitorRecording::FirstLoud(size_t from, int threshold) {
  std::lock_guard guard(lock_);
  for (size_t i = from; i < samples_.size(); ++i)
    if (std::abs(samples_[i]) >= threshold)
      return i;
  return std::nullopt;
}

int MonitorRecording::PeakSince(size_t from) {
  std::lock_guard guard(lock_);
  int peak = 0;
  for (size_t i = from; i < samples_.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples_[i])));
  return peak;
}

size_t MonitorRecording::Count() {
  std::lock_guard guard(lock_);
  return samples_.size();
}

std::vector<int16_t> MonitorRecording::Samples() {
  std::lock_guard guard(lock_);
  return samples_;
}

MonitorRecording::Clock::time_point MonitorRecording::TimeOf(size_t index) {
  std::lock_guard guard(lock_);
  return pieceTimes_[index / kPieceFrames] +
         std::chrono::microseconds(static_cast<int64_t>(index % kPieceFrames) * 1000000 / kRate);
}

}  // namespace zorvane::test

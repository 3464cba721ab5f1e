// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/capture/MonitorRecording.h"

#include <algorithm>
#include <cstdlib>

namespace zorvane::test {

namespace {

// Records a sink's monitor through libpulse and dates each sample by when the sink plays it. The
// constructor connects the context, then the stream; from there Read runs on the main-loop thread,
// appending sound to samples_ and a start index with a time to pieces_. lock_ guards both against
// the query methods. Samples are only ever appended, so an index from FirstLoud or Count stays
// valid for TimeOf.
constexpr int kRate = 44100;
// Pieces of 256 frames (5.8 ms): fine enough for a timing to a millisecond
// or two once the reported latency is taken off.
constexpr uint32_t kPieceBytes = 256 * 2;
constexpr auto kOpenTimeout = std::chrono::seconds(3);

}  // namespace

MonitorRecording::MonitorRecording(const std::string& sink) {
  loop_ = pa_threaded_mainloop_new();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zorvane-test");
  // Without the no-autospawn flag libpulse could start a server of its own when none answers.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    failure_ = "no sound server";
    return;
  }
  // One deadline covers both waits below, so context and stream together get three seconds.
  const auto deadline = Clock::now() + kOpenTimeout;
  pa_threaded_mainloop_lock(loop_);
  // Call with the loop's lock held; it is held again on return, whatever the result. Letting go
  // during the sleep is what allows the loop thread to advance the states being polled.
  auto wait = [&](auto ready) {
    while (!ready()) {
      if (Clock::now() > deadline)
        return false;
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pa_threaded_mainloop_lock(loop_);
    }
    return true;
  };
  // A failed state also ends the wait, so a refusal is reported at once instead of at the
  // deadline; the second check tells the two apart.
  if (!wait([&] {
        return pa_context_get_state(context_) == PA_CONTEXT_READY ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
      }) ||
      pa_context_get_state(context_) != PA_CONTEXT_READY) {
    failure_ = "the server did not answer";
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
  stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
  pa_stream_set_read_callback(
      stream_, [](pa_stream*, size_t, void* self) { static_cast<MonitorRecording*>(self)->Read(); },
      this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // Only the fragment size matters to a recording; the fields set to -1 are left to the server.
  attr.fragsize = kPieceBytes;
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  const std::string monitor = sink + ".monitor";
  // The timing flags keep the figures behind pa_stream_get_latency refreshed, with estimates in
  // between, so Read need not ask the server each time.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) < 0 || !wait([&] {
        return pa_stream_get_state(stream_) == PA_STREAM_READY ||
               !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
      }) ||
      pa_stream_get_state(stream_) != PA_STREAM_READY) {
    failure_ = "the monitor could not be recorded";
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  ready_ = true;
  pa_threaded_mainloop_unlock(loop_);
}

MonitorRecording::~MonitorRecording() {
  if (!loop_)
    return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    // Cleared under the loop's lock, so Read cannot be called again on an object that is going
    // away.
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  // Stopping waits for the loop thread to finish, which needs this lock: holding it here would
  // deadlock.
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void MonitorRecording::Read() {
  const Clock::time_point now = Clock::now();
  // The latency of a recording: from the oldest sample not yet taken to
  // now. A monitor's is negative by what its sink will still play of the
  // newest data, for a sink hands its monitor the sound as it renders it,
  // ahead of playing it.
  pa_usec_t usec = 0;
  int negative = 0;
  int64_t latencyUs = 0;
  if (pa_stream_get_latency(stream_, &usec, &negative) == 0)
    latencyUs = negative ? -static_cast<int64_t>(usec) : static_cast<int64_t>(usec);
  // A latency of -30000 us puts the first sample 30 ms after now, still to be played. If the query
  // failed, latencyUs is 0 and the arrival time stands in.
  Clock::time_point first = now - std::chrono::microseconds(latencyUs);
  const void* data = nullptr;
  size_t bytes = 0;
  std::lock_guard guard(lock_);
  // A null pointer with a byte count is a hole in the recording. It is filled with zeros, keeping
  // indices in step with time, and dropped like any other piece.
  while (pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
    const size_t frames = bytes / 2;
    pieces_.push_back({samples_.size(), first});
    if (data)
      samples_.insert(samples_.end(), static_cast<const int16_t*>(data),
                      static_cast<const int16_t*>(data) + frames);
    else
      samples_.insert(samples_.end(), frames, 0);
    // 256 frames move the time on by 5804 us. The 64-bit product matters: 32 bits would overflow
    // beyond 2147 frames.
    first += std::chrono::microseconds(static_cast<int64_t>(frames) * 1000000 / kRate);
    pa_stream_drop(stream_);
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
  // Widened to int because the magnitude of -32768 does not fit 16 bits. Nothing recorded from
  // `from` on gives 0.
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
  // The piece holding the sample: the last one starting at or before it.
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                [](size_t i, const Piece& p) { return i < p.start; });
  // With pieces starting at 0, 256 and 512, index 300 finds 512 and steps back to 256, then adds
  // 44 frames, 997 us. The first piece starts at 0, so a recorded index has one to step back to.
  --piece;
  return piece->time +
         std::chrono::microseconds(static_cast<int64_t>(index - piece->start) * 1000000 / kRate);
}

}  // namespace zorvane::test

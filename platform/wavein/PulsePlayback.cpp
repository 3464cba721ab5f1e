// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/PulsePlayback.h"

#include <algorithm>

namespace zorvane {

namespace {

// The stream's own queue at the server, about 150 ms: the writer refills it
// every 10 ms, or every 40 ms while nothing is shown, and a busy machine can
// hold it up for a few ticks more before the sound would break. What the
// output device itself holds comes on top; the playback position reported
// by the server accounts for both.
constexpr uint32_t kTargetMs = 150;
// The server asks for more in pieces of at least 10 ms (two writer ticks at
// most), so it never wakes the writer for a few frames.
constexpr uint32_t kMinRequestMs = 10;
// How long the position of a stream that has all its sound may stand still
// before the end counts as heard, should the server never report the
// stream as run dry: far more than any output's latency.
constexpr auto kStandstill = std::chrono::milliseconds(1000);
// A position that has not moved for kSilenceBeforeProbe while the stream
// should play makes the writer ask the server for a sign of life; no answer
// within kProbeTimeout means it stopped answering, and the stream is lost.
constexpr auto kSilenceBeforeProbe = std::chrono::milliseconds(1000);
constexpr auto kProbeTimeout = std::chrono::milliseconds(1500);

void Unref(pa_operation* operation) {
  if (operation)
    pa_operation_unref(operation);
}

}  // namespace

PulsePlayback::PulsePlayback() : loop_(pa_threaded_mainloop_new()) {}

PulsePlayback::~PulsePlayback() {
  Close();
  if (loop_)
    pa_threaded_mainloop_free(loop_);
}

bool PulsePlayback::Open(int rate, const std::string& title) {
  const Clock::time_point deadline = Clock::now() + kOpenTimeout;
  if (!loop_) {
    failure_ = "out of memory";
    return false;
  }
  rate_ = rate;
  pa_threaded_mainloop_lock(loop_);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zorvane");
  bool ok = context_ != nullptr;
  if (ok) {
    pa_context_set_state_callback(context_, &PulsePlayback::ContextState, this);
    // No autospawn: without a server the file is only drawn.
    ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!ok || pa_threaded_mainloop_start(loop_) < 0) {
    failure_ = "no sound server answered";
    Close();
    return false;
  }

  // Connects the stream once the context is ready, then waits for the
  // stream; every step under the main loop's lock, woken by Changed.
  enum class Step { Waiting, Ready, Failed };
  auto step = [&]() -> Step {
    const pa_context_state_t context = pa_context_get_state(context_);
    if (!PA_CONTEXT_IS_GOOD(context)) {
      failure_ = "no sound server answered";
      return Step::Failed;
    }
    if (context != PA_CONTEXT_READY)
      return Step::Waiting;
    if (!stream_) {
      const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate_), 1};
      pa_proplist* properties = pa_proplist_new();
      pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
      stream_ = pa_stream_new_with_proplist(context_, title.c_str(), &format, nullptr, properties);
      pa_proplist_free(properties);
      if (!stream_) {
        failure_ = "the sound server refused the playback stream";
        return Step::Failed;
      }
      pa_stream_set_state_callback(stream_, &PulsePlayback::StreamState, this);
      pa_buffer_attr attr{};
      const auto bytesPerMs = static_cast<uint32_t>(rate_) * 2 / 1000;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.tlength = kTargetMs * bytesPerMs;
      attr.prebuf = static_cast<uint32_t>(-1);
      attr.minreq = kMinRequestMs * bytesPerMs;
      attr.fragsize = static_cast<uint32_t>(-1);
      // The position is interpolated between the server's timing reports,
      // which come by themselves; it never runs backwards.
      const auto flags = static_cast<pa_stream_flags_t>(
          PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
      if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        failure_ = "the sound server has no output";
        return Step::Failed;
      }
      return Step::Waiting;
    }
    switch (pa_stream_get_state(stream_)) {
      case PA_STREAM_READY:
        return Step::Ready;
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        failure_ = pa_context_errno(context_) == PA_ERR_NOENTITY
                       ? "the sound server has no output"
                       : "the sound server refused the playback stream";
        return Step::Failed;
      default:
        return Step::Waiting;
    }
  };

  std::unique_lock wait(waitLock_);
  for (;;) {
    const uint64_t seen = changes_;
    wait.unlock();
    pa_threaded_mainloop_lock(loop_);
    const Step now = step();
    if (now == Step::Ready) {
      open_ = true;
      ApplyPaused();
    }
    pa_threaded_mainloop_unlock(loop_);
    wait.lock();
    if (now == Step::Ready)
      return true;
    if (now == Step::Failed || cancelled_) {
      if (cancelled_)
        failure_ = "the playback was given up";
      wait.unlock();
      Close();
      return false;
    }
    if (!changed_.wait_until(wait, deadline, [&] { return changes_ != seen || cancelled_; }) &&
        changes_ == seen) {
      failure_ = "the sound server did not answer in time";
      wait.unlock();
      Close();
      return false;
    }
  }
}

void PulsePlayback::CancelOpen() {
  {
    std::lock_guard wait(waitLock_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

void PulsePlayback::SetPaused(bool paused) {
  if (!loop_)
    return;
  pa_threaded_mainloop_lock(loop_);
  paused_ = paused;
  ApplyPaused();
  pa_threaded_mainloop_unlock(loop_);
}

void PulsePlayback::ApplyPaused() {
  if (open_ && !lost_)
    Unref(pa_stream_cork(stream_, paused_ ? 1 : 0, nullptr, nullptr));
  // A pause is no silence of the server's.
  lastMove_ = Clock::now();
  probing_ = false;
}

size_t PulsePlayback::WritableFrames() {
  if (!loop_)
    return 0;
  pa_threaded_mainloop_lock(loop_);
  size_t frames = 0;
  if (open_ && !lost_) {
    const size_t bytes = pa_stream_writable_size(stream_);
    if (bytes != static_cast<size_t>(-1))
      frames = bytes / 2;
  }
  pa_threaded_mainloop_unlock(loop_);
  return frames;
}

void PulsePlayback::Write(const int16_t* frames, size_t count) {
  if (!loop_ || count == 0)
    return;
  pa_threaded_mainloop_lock(loop_);
  if (open_ && !lost_ &&
      pa_stream_write(stream_, frames, count * 2, nullptr, 0, PA_SEEK_RELATIVE) == 0)
    writtenFrames_ += count;
  pa_threaded_mainloop_unlock(loop_);
}

void PulsePlayback::Rewrite(uint64_t at, const int16_t* frames, size_t count) {
  if (!loop_ || count == 0)
    return;
  pa_threaded_mainloop_lock(loop_);
  // The server drops what lands before its read index; the write index ends
  // where it was, since the frames end within what was written.
  if (open_ && !lost_ && at + count <= writtenFrames_)
    pa_stream_write(stream_, frames, count * 2, nullptr, static_cast<int64_t>(at * 2),
                    PA_SEEK_ABSOLUTE);
  pa_threaded_mainloop_unlock(loop_);
}

void PulsePlayback::Trigger() {
  if (!loop_)
    return;
  pa_threaded_mainloop_lock(loop_);
  if (open_ && !lost_) {
    Unref(pa_stream_trigger(stream_, nullptr, nullptr));
    draining_ = true;
  }
  pa_threaded_mainloop_unlock(loop_);
}

size_t PulsePlayback::HeardFrames() {
  if (!loop_)
    return 0;
  pa_threaded_mainloop_lock(loop_);
  const Clock::time_point now = Clock::now();
  pa_usec_t usec = 0;
  if (draining_ && open_ && !lost_ &&
      (!timing_ || pa_operation_get_state(timing_) != PA_OPERATION_RUNNING)) {
    // Once the stream runs dry, the server's reports would come seconds
    // apart, and the position is not interpolated: the end of the sound is
    // asked for at every call.
    if (timing_)
      pa_operation_unref(timing_);
    timing_ = pa_stream_update_timing_info(stream_, nullptr, nullptr);
  }
  if (open_ && !lost_ && pa_stream_get_time(stream_, &usec) == 0) {
    // Rounded to the nearest frame, and the last millisecond of what was
    // written counts as heard: the position is given in microseconds, and
    // the end of a file must be reached exactly.
    auto heard = static_cast<uint64_t>((usec * static_cast<uint64_t>(rate_) + 500000) / 1000000);
    if (heard + static_cast<uint64_t>(rate_) / 1000 >= writtenFrames_)
      heard = writtenFrames_;
    // Run dry, the server leaves the position a few milliseconds short of
    // the end (what it still counts as in the output). Once its report says
    // the queue is empty and nothing plays, the rest is heard when the
    // output's latency of that report has passed. A server whose position
    // stands still without such a report ends the sound after kStandstill.
    heard = std::min(heard, writtenFrames_);
    if (heard != lastHeard_) {
      lastHeard_ = heard;
      lastMove_ = now;
    }
    if (draining_) {
      const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
      if (!dryAt_ && timing && !timing->read_index_corrupt && !timing->write_index_corrupt &&
          !timing->playing && timing->read_index >= timing->write_index)
        dryAt_ = now + std::chrono::microseconds(timing->sink_usec);
      if ((dryAt_ && now >= *dryAt_) || now - lastMove_ > kStandstill)
        heard = writtenFrames_;
    }
    heardFrames_ = std::max(heardFrames_, heard);
  }
  if (open_ && !lost_ && !paused_ && !draining_)
    Watch(now);
  const auto heard = static_cast<size_t>(heardFrames_);
  pa_threaded_mainloop_unlock(loop_);
  return heard;
}

void PulsePlayback::Watch(Clock::time_point now) {
  if (probing_ && now - probeSent_ > kProbeTimeout) {
    lost_ = true;
    lostReason_ = "the sound server stopped answering";
  } else if (!probing_ && now - lastMove_ > kSilenceBeforeProbe) {
    probing_ = true;
    probeSent_ = now;
    Unref(pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info*, void* self) {
          // The server lives: the position only stands (an output that
          // waits, or nothing written); asked again after the next stretch.
          auto* me = static_cast<PulsePlayback*>(self);
          me->probing_ = false;
          me->lastMove_ = Clock::now();
        },
        this));
  }
}

std::string PulsePlayback::Lost() {
  if (!loop_)
    return {};
  pa_threaded_mainloop_lock(loop_);
  std::string reason = lost_ ? lostReason_ : std::string();
  pa_threaded_mainloop_unlock(loop_);
  return reason;
}

void PulsePlayback::Close() {
  if (!loop_)
    return;
  pa_threaded_mainloop_lock(loop_);
  open_ = false;
  if (timing_) {
    pa_operation_unref(timing_);
    timing_ = nullptr;
  }
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
}

void PulsePlayback::Changed() {
  {
    std::lock_guard wait(waitLock_);
    ++changes_;
  }
  changed_.notify_all();
}

void PulsePlayback::ContextState(pa_context* context, void* self) {
  auto* me = static_cast<PulsePlayback*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && me->open_ && !me->lost_) {
    me->lost_ = true;
    me->lostReason_ = "the sound server went away";
  }
  me->Changed();
}

void PulsePlayback::StreamState(pa_stream* stream, void* self) {
  auto* me = static_cast<PulsePlayback*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && me->open_ && !me->lost_) {
    me->lost_ = true;
    me->lostReason_ = "the sound server dropped the playback";
  }
  me->Changed();
}

}  // namespace zorvane

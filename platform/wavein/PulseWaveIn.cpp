// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio backend of the wave-input layer: records the server's default
// source, or one source named by the server (PipeWire desktops serve the same
// API), over libpulse's asynchronous API on its threaded main loop.
//
// Threads: Open, SetRelaxedDelivery, Start, Stop, Reset and Close run on the
// device's owning thread and take the main loop's lock for every libpulse call. libpulse's
// callbacks (state changes, record data, the watchdog) run on the main loop's
// thread with that lock held; they hand the data and a lost source to the
// device's feed, whose own lock comes after the main loop's.
//
// Bounded time: nothing waits on the server without a deadline. Open gives up
// after kOpenTimeout (a missing or refusing server fails at once, a stopped
// one answers nothing); Start and Stop only send their request; Close drops
// the connection and stops the loop, which needs no answer from the server.
// While recording, a watchdog notices a server that stops answering.
//
// The default output's monitor ("@DEFAULT_MONITOR@") is looked up by its real
// name before the stream connects, and followed: when the default output
// changes, a new stream records the new output's monitor and the old one
// goes.

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "platform/wavein/PulseDefaultMonitor.h"
#include "platform/wavein/PulseSources.h"
#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

// A server that answers at all connects and makes the stream in well under
// 300 ms, also while restarting under load (the fault suite's reconnects:
// 70 to 160 ms on average, 300 ms at most from the server's start, the
// watch's quarter second included); a stopped one never answers. One second
// keeps a margin of three and brings the open-failure box within 2 s of the
// program's start also on a loaded machine (1.7 s measured with 1.2 s here).
constexpr auto kOpenTimeout = std::chrono::milliseconds(1000);
// Fragments of at most one 4096-byte buffer (about 46 ms of 44.1 kHz mono:
// a buffer is complete no later than with smaller ones, and the client wakes
// half as often, which is most of what the program costs while its window is
// hidden) and a server-side queue of at most five such buffers: libpulse's
// defaults would hand over data in bursts seconds apart and queue tens of
// seconds, so a reader that stalls would get stale sound afterwards.
constexpr uint32_t kFragmentBytes = 4096;
constexpr uint32_t kQueueBytes = 5 * 4096;
// While nothing is shown (relaxed delivery) sound comes four buffers at a
// time, about 186 ms: no one sees the delay, and the capture path wakes a
// quarter as often. The queue keeps room for two such fragments.
constexpr uint32_t kRelaxedFragmentBytes = 4 * 4096;
constexpr uint32_t kRelaxedQueueBytes = 8 * 4096;
// No data for this long while recording makes the watchdog ask the server for
// a sign of life; no answer within kProbeTimeout means it is gone.
constexpr pa_usec_t kWatchdogPeriodUs = 250 * PA_USEC_PER_MSEC;
constexpr auto kSilenceBeforeProbe = std::chrono::milliseconds(1000);
constexpr auto kProbeTimeout = std::chrono::milliseconds(1500);

class PulseWaveIn final : public WaveInBackend {
 public:
  explicit PulseWaveIn(std::string source) : source_(std::move(source)) {}
  ~PulseWaveIn() override { Close(); }

  uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) override {
    const Clock::time_point deadline = Clock::now() + kOpenTimeout;
    feed_ = &feed;
    failure_.clear();
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
      return MMSYSERR_NOMEM;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zorvane");
    if (!context_)
      return Abandon(MMSYSERR_NOMEM);
    pa_context_set_state_callback(context_, &PulseWaveIn::ContextState, this);
    // No autospawn: a missing server is an open failure, not a new daemon.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      failure_ = "no sound server answered";
      return Abandon(MMSYSERR_NODRIVER);
    }
    if (pa_threaded_mainloop_start(loop_) < 0)
      return Abandon(MMSYSERR_ERROR);

    uint32_t result = WaitUntil(deadline, [this] {
      switch (pa_context_get_state(context_)) {
        case PA_CONTEXT_READY:
          return MMSYSERR_NOERROR;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
          return MMSYSERR_NODRIVER;
        default:
          return kPending;
      }
    });
    if (result != MMSYSERR_NOERROR) {
      failure_ = result == MMSYSERR_TIMEOUT ? "the sound server did not answer in time"
                                            : "no sound server answered";
      return Abandon(result);
    }

    std::string source = source_;
    if (source_ == kDefaultMonitorName) {
      result = LookUpMonitor(deadline, source);
      if (result != MMSYSERR_NOERROR) {
        failure_ = result == MMSYSERR_BADDEVICEID ? "the sound server has no default output"
                   : result == MMSYSERR_TIMEOUT   ? "the sound server did not answer in time"
                                                  : "no sound server answered";
        return Abandon(result);
      }
    }

    pa_threaded_mainloop_lock(loop_);
    sampleFormat_ = pa_sample_spec{PA_SAMPLE_S16LE, format.nSamplesPerSec,
                                   static_cast<uint8_t>(format.nChannels)};
    result = Connect(source, true);
    pa_threaded_mainloop_unlock(loop_);
    if (result != MMSYSERR_NOERROR)
      return Abandon(result);

    result = WaitUntil(deadline, [this] {
      switch (pa_stream_get_state(stream_)) {
        case PA_STREAM_READY:
          return MMSYSERR_NOERROR;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
          return pa_context_errno(context_) == PA_ERR_NOENTITY ? MMSYSERR_BADDEVICEID
                                                               : MMSYSERR_NODRIVER;
        default:
          return kPending;
      }
    });
    if (result != MMSYSERR_NOERROR) {
      if (result == MMSYSERR_BADDEVICEID)
        failure_ = source_.empty() ? std::string("the sound server's default source does not exist")
                                   : "the sound server has no source named \"" + source + "\"";
      else if (result == MMSYSERR_TIMEOUT)
        failure_ = "the sound server did not answer in time";
      else if (result == MMSYSERR_NODRIVER)
        failure_ = "the sound server refused the recording stream";
      return Abandon(result);
    }

    pa_threaded_mainloop_lock(loop_);
    open_ = true;
    watchdog_ = pa_context_rttime_new(context_, pa_rtclock_now() + kWatchdogPeriodUs,
                                      &PulseWaveIn::Watchdog, this);
    if (monitor_) {
      // Asked once more after the watch begins: a change of the default
      // output during the open is not missed.
      following_ = true;
      monitor_->Watch();
      monitor_->LookUp();
    }
    pa_threaded_mainloop_unlock(loop_);
    return MMSYSERR_NOERROR;
  }

  void CancelOpen() override {
    {
      std::lock_guard wait(waitLock_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

  std::string FailureDetail() const override { return failure_; }

  void SetRelaxedDelivery(bool relaxed) override {
    if (!loop_)
      return;
    pa_threaded_mainloop_lock(loop_);
    relaxed_ = relaxed;
    ApplyRelaxed();
    pa_threaded_mainloop_unlock(loop_);
  }

  uint32_t Start() override { return Cork(false, false); }
  uint32_t Stop() override { return Cork(true, false); }
  uint32_t Reset() override { return Cork(true, true); }

  void Close() override {
    if (!loop_)
      return;
    pa_threaded_mainloop_lock(loop_);
    open_ = false;
    closing_ = true;
    if (watchdog_) {
      pa_threaded_mainloop_get_api(loop_)->time_free(watchdog_);
      watchdog_ = nullptr;
    }
    Drop(stream_);
    stream_ = nullptr;
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      monitor_.reset();
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

 private:
  static constexpr uint32_t kPending = ~0u;

  // Gives up an open that failed: everything made so far goes, in bounded time.
  uint32_t Abandon(uint32_t result) {
    Close();
    return result;
  }

  // Main loop's lock held. Makes stream_, a stream recording `source` (empty:
  // the default source, followed by the server), started corked or not.
  uint32_t Connect(const std::string& source, bool corked) {
    stream_ = pa_stream_new(context_, "Zorvane", &sampleFormat_, nullptr);
    if (!stream_)
      return WAVERR_BADFORMAT;
    pa_stream_set_state_callback(stream_, &PulseWaveIn::StreamState, this);
    pa_stream_set_read_callback(stream_, &PulseWaveIn::StreamRead, this);
    const pa_buffer_attr attr = BufferAttr(relaxed_);
    streamRelaxed_ = relaxed_;
    // The default source (nullptr) is followed when the user changes it; a
    // named one is kept.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (corked)
      flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    if (!source.empty())
      flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.empty() ? nullptr : source.c_str(), &attr, flags) <
        0)
      return MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
  }

  static pa_buffer_attr BufferAttr(bool relaxed) {
    pa_buffer_attr attr{};
    attr.maxlength = relaxed ? kRelaxedQueueBytes : kQueueBytes;
    attr.fragsize = relaxed ? kRelaxedFragmentBytes : kFragmentBytes;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    return attr;
  }

  // Main loop's lock held. Gives the stream the fragments relaxed_ asks for;
  // a stream still connecting gets them once it is ready.
  void ApplyRelaxed() {
    if (!stream_ || streamRelaxed_ == relaxed_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
      return;
    const pa_buffer_attr attr = BufferAttr(relaxed_);
    Unref(pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr));
    streamRelaxed_ = relaxed_;
  }

  // Main loop's lock held. Lets a stream go without hearing from it again.
  static void Drop(pa_stream* stream) {
    if (!stream)
      return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }

  // Owning thread, during Open: the default output's monitor by its name, in
  // `monitor`; MMSYSERR_BADDEVICEID when the server has no default output.
  uint32_t LookUpMonitor(Clock::time_point deadline, std::string& monitor) {
    pa_threaded_mainloop_lock(loop_);
    monitor_ = std::make_unique<PulseDefaultMonitor>(
        context_, [this](const std::string& name) { MonitorFound(name); });
    monitor_->LookUp();
    pa_threaded_mainloop_unlock(loop_);
    return WaitUntil(deadline, [&] {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        return MMSYSERR_NODRIVER;
      if (!lookedUp_)
        return kPending;
      monitor = monitorName_;
      return monitor.empty() ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
    });
  }

  // Main loop thread: the answer of a look-up. During the open it is the
  // source to connect; afterwards a new default output's monitor replaces
  // the one recorded. A new stream rather than a move of this one: PulseAudio
  // would remember a moved stream's source for the program's later streams,
  // the default input's among them.
  void MonitorFound(const std::string& name) {
    if (!following_) {
      monitorName_ = name;
      lookedUp_ = true;
      Changed();
      return;
    }
    if (!open_ || name.empty() || name == monitorName_)
      return;
    pa_stream* old = stream_;
    const uint32_t result = Connect(name, !recording_);
    Drop(old);
    if (result != MMSYSERR_NOERROR) {
      Lost(result);
      return;
    }
    monitorName_ = name;
    lastData_ = Clock::now();
    probing_ = false;
  }

  // Waits until `check` (run under the main loop's lock) returns a result
  // other than kPending, or the deadline passes (MMSYSERR_TIMEOUT), or the
  // open is given up (MMSYSERR_ERROR).
  template <typename Check>
  uint32_t WaitUntil(Clock::time_point deadline, Check check) {
    std::unique_lock wait(waitLock_);
    for (;;) {
      const uint64_t seen = changes_;
      wait.unlock();
      pa_threaded_mainloop_lock(loop_);
      const uint32_t result = check();
      pa_threaded_mainloop_unlock(loop_);
      wait.lock();
      if (cancelled_)
        return MMSYSERR_ERROR;
      if (result != kPending)
        return result;
      if (!changed_.wait_until(wait, deadline, [&] { return changes_ != seen || cancelled_; }))
        return MMSYSERR_TIMEOUT;
    }
  }

  // Main loop thread: wakes a WaitUntil.
  void Changed() {
    {
      std::lock_guard wait(waitLock_);
      ++changes_;
    }
    changed_.notify_all();
  }

  uint32_t Cork(bool cork, bool flush) {
    pa_threaded_mainloop_lock(loop_);
    uint32_t result = MMSYSERR_NODRIVER;
    const pa_stream_state_t state = stream_ ? pa_stream_get_state(stream_) : PA_STREAM_FAILED;
    // A stream still connecting (the monitor's replacement) takes the
    // setting once it is ready.
    if (open_ && (state == PA_STREAM_READY || state == PA_STREAM_CREATING)) {
      if (state == PA_STREAM_READY) {
        if (flush)
          Unref(pa_stream_flush(stream_, nullptr, nullptr));
        Unref(pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr));
      }
      recording_ = !cork;
      lastData_ = Clock::now();
      probing_ = false;
      result = MMSYSERR_NOERROR;
    }
    pa_threaded_mainloop_unlock(loop_);
    return result;
  }

  static void Unref(pa_operation* operation) {
    if (operation)
      pa_operation_unref(operation);
  }

  // The source is lost; reported once, and only while the device is open.
  void Lost(uint32_t result) {
    if (!open_ || closing_)
      return;
    open_ = false;
    recording_ = false;
    feed_->Fail(result);
  }

  static void ContextState(pa_context* context, void* self) {
    auto* me = static_cast<PulseWaveIn*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
      me->Lost(MMSYSERR_NODRIVER);
    me->Changed();
  }

  static void StreamState(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseWaveIn*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
      me->Lost(MMSYSERR_NODRIVER);
    else if (state == PA_STREAM_READY && me->following_)
      Unref(pa_stream_cork(stream, me->recording_ ? 0 : 1, nullptr, nullptr));
    if (state == PA_STREAM_READY && stream == me->stream_)
      me->ApplyRelaxed();
    me->Changed();
  }

  static void StreamRead(pa_stream* stream, size_t, void* self) {
    auto* me = static_cast<PulseWaveIn*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      // data is null for a gap in the recording: it counts as silence.
      me->feed_->Write(data, bytes);
      pa_stream_drop(stream);
    }
    me->lastData_ = Clock::now();
    me->probing_ = false;
  }

  static void Watchdog(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* me = static_cast<PulseWaveIn*>(self);
    const Clock::time_point now = Clock::now();
    if (me->recording_) {
      if (me->probing_ && now - me->probeSent_ > kProbeTimeout) {
        me->Lost(MMSYSERR_TIMEOUT);
        return;
      }
      if (!me->probing_ && now - me->lastData_ > kSilenceBeforeProbe) {
        me->probing_ = true;
        me->probeSent_ = now;
        Unref(pa_context_get_server_info(me->context_, &PulseWaveIn::ProbeAnswered, me));
      }
    }
    pa_context_rttime_restart(me->context_, event, pa_rtclock_now() + kWatchdogPeriodUs);
  }

  // The server answers: it lives, the source is only quiet. Ask again after
  // the next stretch without data.
  static void ProbeAnswered(pa_context*, const pa_server_info*, void* self) {
    auto* me = static_cast<PulseWaveIn*>(self);
    me->probing_ = false;
    me->lastData_ = Clock::now();
  }

  const std::string source_;  // empty: the default source
  WaveInFeed* feed_ = nullptr;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* watchdog_ = nullptr;
  pa_sample_spec sampleFormat_{};
  std::unique_ptr<PulseDefaultMonitor> monitor_;  // following the default output's monitor

  // Guarded by the main loop's lock.
  bool open_ = false;
  bool closing_ = false;
  bool recording_ = false;
  bool relaxed_ = false;        // relaxed delivery asked for
  bool streamRelaxed_ = false;  // what stream_ was given
  bool probing_ = false;
  bool lookedUp_ = false;   // the monitor's first look-up has answered
  bool following_ = false;  // opened on the monitor: later answers move the recording
  std::string monitorName_;
  Clock::time_point lastData_{};
  Clock::time_point probeSent_{};

  // Why Open failed; written by Open only.
  std::string failure_;

  // Wakes WaitUntil on every state change and when the open is given up.
  std::mutex waitLock_;
  std::condition_variable changed_;
  uint64_t changes_ = 0;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<WaveInBackend> MakePulseWaveIn(std::string source) {
  return std::make_unique<PulseWaveIn>(std::move(source));
}

}  // namespace zorvane

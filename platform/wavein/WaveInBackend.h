// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a sound source plugs into the wave-input layer.
//
// A backend is made for one open device. It produces recorded bytes and
// hands them to the device's WaveInFeed; the device keeps the header queue,
// fills the buffers, runs the caller's callback on its own capture thread and
// implements the queue semantics of WaveIn.h. So a backend only opens,
// starts, stops and closes its source, and may refuse header operations
// (the scripted test backend does).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wavein/WaveIn.h"

namespace zorvane {

// The device's intake. Any thread (usually the backend's own).
class WaveInFeed {
 public:
  // Appends recorded bytes to the buffers in queue order; null data stands
  // for that many bytes of silence (a gap the source reports). Bytes that arrive
  // while the device is stopped or has no queued buffer are dropped, as a
  // recording device drops them. Copies under a short lock; no allocation.
  virtual void Write(const void* data, size_t bytes) = 0;
  // Returns the buffer being filled now with the bytes it holds so far.
  virtual void ReturnCurrent() = 0;
  // The source is lost: reported once as WIM_ERROR with `result`, then the
  // queued buffers come back.
  virtual void Fail(uint32_t result) = 0;
  // The source has no more sound (a file played to its end): reported once
  // as WIM_END, after the buffers completed before it. The device stays open
  // and its queued buffers stay queued.
  virtual void End() = 0;

 protected:
  ~WaveInFeed() = default;
};

class WaveInBackend {
 public:
  virtual ~WaveInBackend() = default;

  // Owning thread. Opens the source in `format` (already checked to be 16-bit
  // PCM, one or two channels) and keeps `feed` for its data; returns a result
  // code within about two seconds. No data needs to flow before Start.
  virtual uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) = 0;
  // Any thread, while Open runs on another: Open gives up as soon as it can,
  // with any failure result. Harmless once Open has returned; Close follows.
  virtual void CancelOpen() {}
  // Owning thread, once Open has succeeded. While relaxed, the source may
  // hand its sound over in larger, later pieces: nothing is shown, so the
  // delay is not seen, and fewer wake-ups cost less.
  virtual void SetRelaxedDelivery(bool) {}
  // Owning thread. Start or stop producing data.
  virtual uint32_t Start() = 0;
  virtual uint32_t Stop() = 0;
  // Owning thread. Stop for a reset; the data the source still holds is stale.
  virtual uint32_t Reset() { return Stop(); }
  // Owning thread. Whether the source lets itself be closed now. CanClose,
  // Close and the header refusals are called without the device's lock held.
  virtual uint32_t CanClose() { return MMSYSERR_NOERROR; }
  // Owning thread. Closes the source in bounded time; afterwards the feed is
  // not touched again.
  virtual void Close() = 0;

  // Extra refusals of header operations, on top of the device's own checks.
  // Prepare, Unprepare and Add may run on the capture thread.
  virtual uint32_t Prepare(const WAVEHDR&) { return MMSYSERR_NOERROR; }
  virtual uint32_t Unprepare(const WAVEHDR&) { return MMSYSERR_NOERROR; }
  virtual uint32_t Add(const WAVEHDR&) { return MMSYSERR_NOERROR; }

  // Why Open failed, or why the open source was lost, for the user; empty
  // when the result code says it all.
  virtual std::string FailureDetail() const { return {}; }
};

// The PulseAudio backend: the source of the user's sound server named
// `source` (as the server names it; "@DEFAULT_MONITOR@" is the monitor of the
// default output), or its default input, followed when it changes, when
// `source` is empty.
std::unique_ptr<WaveInBackend> MakePulseWaveIn(std::string source = {});

}  // namespace zorvane

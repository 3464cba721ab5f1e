// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Our wave-input layer: the function family the recorder calls to record PCM
// sound into a queue of caller-owned buffers.
//
// The caller opens a device with a format record and a callback, prepares
// buffer headers, adds them to the device's queue and starts recording. The
// device fills the queued buffers one after the other and hands each filled
// buffer back through the callback (WIM_DATA, param1 = the header), on a
// capture thread that belongs to the device, never on the caller's thread.
//
// What the caller can rely on:
// - waveInStop returns the buffer being filled (if it holds any bytes) with
//   its partial byte count; empty queued buffers stay queued.
// - waveInReset stops and returns every queued buffer, in queue order.
// - waveInStop and waveInReset return only once the callback has run for
//   every buffer they returned (and every buffer completed before): a caller
//   that marks "stopping" or "paused" before the call sees each buffer the
//   stop hands back while the mark is still set.
// - waveInClose fails with WAVERR_STILLPLAYING while buffers are queued or
//   still on their way back; it waits for a callback that is running, so
//   once it succeeds no callback runs or will run. A loss or an end not yet
//   reported when it succeeds is not reported.
// - A source that is lost while open (server gone, stream killed, server no
//   longer answering) is reported once with WIM_ERROR (param1 = the result
//   code), after the buffers completed before it; then every queued buffer
//   is returned as by waveInReset. Afterwards waveInAddBuffer and
//   waveInStart fail with MMSYSERR_NODRIVER; stop, reset and close work.
// - A source that has no more sound (a file at its end) reports WIM_END
//   once, after the buffers completed before it; the device stays open.
// - Every call returns MMSYSERR_NOERROR (0) on success and one of the
//   distinct non-zero results below on failure.
//
// Opened with WAVE_OPEN_BACKGROUND, waveInOpen returns at once (after its
// format checks) and the source opens on a thread of the device's own from
// the first waveInStart:
// - The callback gets WIM_OPEN with param1 = the open's result (0: the source
//   is open) once it is known, within about two seconds.
// - Buffers are prepared and added as usual, and recording can be started
//   and stopped meanwhile; recording begins when the source is open.
// - A failed open is reported by that WIM_OPEN, after the buffers returned
//   before it; then every queued buffer is returned as by waveInReset, and
//   the device behaves as after a lost source. WaveInDeviceFailure says why.
// - waveInClose while the open is under way gives it up, in bounded time and
//   without a WIM_OPEN.
// Without the flag waveInOpen waits for the source, and WIM_OPEN (param1 0)
// is the first message of the capture thread.
//
// Threads: waveInOpen, waveInStart, waveInStop, waveInReset and waveInClose
// belong to the thread that owns the device (the GUI thread); waveInClose
// must not be called from the callback. waveInPrepareHeader,
// waveInUnprepareHeader and waveInAddBuffer may also be called from inside
// the callback, on the capture thread. A header's dwFlags is atomic, so the
// owner may watch it from its own thread while the capture thread works.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvane {

class WaveInDevice;
class WaveInBackend;
using HWAVEIN = WaveInDevice*;

// Results.
inline constexpr uint32_t MMSYSERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_ERROR = 1;        // unspecified failure
inline constexpr uint32_t MMSYSERR_BADDEVICEID = 2;  // no such device
inline constexpr uint32_t MMSYSERR_INVALHANDLE = 5;  // closing or no device
inline constexpr uint32_t MMSYSERR_NODRIVER = 6;     // the source is gone
inline constexpr uint32_t MMSYSERR_NOMEM = 7;
inline constexpr uint32_t MMSYSERR_INVALFLAG = 10;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;
inline constexpr uint32_t MMSYSERR_TIMEOUT = 12;     // our addition: no answer in time
inline constexpr uint32_t WAVERR_BADFORMAT = 32;     // format not supported by the source
inline constexpr uint32_t WAVERR_STILLPLAYING = 33;  // buffers still queued
inline constexpr uint32_t WAVERR_UNPREPARED = 34;    // header not prepared

// Callback messages.
inline constexpr uint32_t WIM_OPEN = 0x3BE;
inline constexpr uint32_t WIM_CLOSE = 0x3BF;
inline constexpr uint32_t WIM_DATA = 0x3C0;
inline constexpr uint32_t WIM_ERROR = 0x3C1;  // ours: the source was lost, param1 = result
inline constexpr uint32_t WIM_END = 0x3C2;    // ours: the source has no more sound

// waveInOpen flags and device ids.
inline constexpr uint32_t CALLBACK_FUNCTION = 0x00030000;
inline constexpr uint32_t WAVE_OPEN_BACKGROUND = 0x00000100;  // ours: see above
inline constexpr int32_t WAVE_MAPPER = -1;  // the default input; device 0 is the same

// Header flags.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The format record: 18 bytes, little-endian fields in this order.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// One buffer header. The caller owns the header and its data; the layer
// writes dwBytesRecorded and dwFlags, and links queued headers through
// lpNext.
struct WAVEHDR {
  char* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  uintptr_t dwUser = 0;
  std::atomic<uint32_t> dwFlags{0};
  uint32_t dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  uintptr_t reserved = 0;
};

using WaveInProc = void (*)(HWAVEIN device, uint32_t message, uintptr_t instance, uintptr_t param1,
                            uintptr_t param2);

// Only 16-bit PCM with one or two channels is accepted; anything else is
// WAVERR_BADFORMAT. flags must be CALLBACK_FUNCTION, optionally with
// WAVE_OPEN_BACKGROUND. Opening takes at most about two seconds, whatever the
// source does; in the background it returns at once.
uint32_t waveInOpen(HWAVEIN* device, int32_t deviceId, const WAVEFORMATEX* format,
                    WaveInProc callback, uintptr_t instance, uint32_t flags);
uint32_t waveInClose(HWAVEIN device);
uint32_t waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, uint32_t headerSize);
uint32_t waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, uint32_t headerSize);
uint32_t waveInAddBuffer(HWAVEIN device, WAVEHDR* header, uint32_t headerSize);
uint32_t waveInStart(HWAVEIN device);
uint32_t waveInStop(HWAVEIN device);
uint32_t waveInReset(HWAVEIN device);

// Why the last failed waveInOpen on this thread failed, as the source
// describes it (for example why a sound file cannot be read); empty when the
// result code says it all. The calling thread only.
std::string WaveInOpenFailure();

// Why the device's background open failed, as the source describes it; empty
// when the result code says it all. The owning thread, once WIM_OPEN has
// reported the failure.
std::string WaveInDeviceFailure(HWAVEIN device);

// Relaxed delivery (true) lets the source hand its sound over in larger,
// later pieces, for while no one looks at what it feeds; false (the default)
// brings it back to the usual pieces of one buffer or less. The owning
// thread.
uint32_t WaveInSetRelaxedDelivery(HWAVEIN device, bool relaxed);

// A short English description of a result code. Any thread.
const char* WaveInErrorText(uint32_t result);

// The source behind the default input (WAVE_MAPPER): a factory that makes one
// backend per opened device. The PulseAudio backend unless set otherwise;
// an empty factory restores it. Takes effect at the next waveInOpen.
// Any thread.
using WaveInSourceFactory = std::function<std::unique_ptr<WaveInBackend>()>;
void SetWaveInSource(WaveInSourceFactory factory);

}  // namespace zorvane

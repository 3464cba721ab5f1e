// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/WaveIn.h"

#include <mutex>

#include "platform/wavein/WaveInDevice.h"

namespace zorvane {

namespace {

// Guards the factory returned by Source(), which any thread may replace while another opens a
// device.
std::mutex sourceLock;
// One text per thread, so it needs no lock and an open on another thread cannot overwrite it.
thread_local std::string openFailure;
// Built on first use, so it is ready even when called during static initialisation. An empty
// function stands for the PulseAudio backend.
WaveInSourceFactory& Source() {
  static WaveInSourceFactory source;
  return source;
}

// The size check refuses a caller whose idea of WAVEHDR has a different size from ours.
bool HeaderUsable(const WAVEHDR* header, uint32_t headerSize) {
  return header != nullptr && headerSize == sizeof(WAVEHDR);
}

}  // namespace

// Devices already open keep their backend, because the factory is consulted only in waveInOpen.
void SetWaveInSource(WaveInSourceFactory factory) {
  std::lock_guard lock(sourceLock);
  Source() = std::move(factory);
}

uint32_t waveInOpen(HWAVEIN* device, int32_t deviceId, const WAVEFORMATEX* format,
                    WaveInProc callback, uintptr_t instance, uint32_t flags) {
  if (!device)
    return MMSYSERR_INVALPARAM;
  *device = nullptr;
  // Cleared ahead of the checks below, so a call they refuse does not show the reason of an
  // earlier failure.
  openFailure.clear();
  if (deviceId != WAVE_MAPPER && deviceId != 0)
    return MMSYSERR_BADDEVICEID;
  // With the background bit masked out, the rest must match exactly: 0x00030000 and 0x00030100
  // pass, while 0 or any further bit is refused.
  if ((flags & ~WAVE_OPEN_BACKGROUND) != CALLBACK_FUNCTION)
    return MMSYSERR_INVALFLAG;
  if (!callback || !format)
    return MMSYSERR_INVALPARAM;
  const WAVEFORMATEX f = *format;
  // The derived fields must agree with the basic ones: 44100 Hz stereo needs a block align of 4
  // and 176400 bytes per second. The rate limit keeps that product small, at most 768000.
  const bool pcm16 = f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 &&
                     (f.nChannels == 1 || f.nChannels == 2) && f.nBlockAlign == f.nChannels * 2 &&
                     f.nSamplesPerSec >= 8000 && f.nSamplesPerSec <= 192000 &&
                     f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
  if (!pcm16)
    return WAVERR_BADFORMAT;

  std::unique_ptr<WaveInBackend> backend;
  {
    // The factory runs with the lock held, so it must not call SetWaveInSource or waveInOpen
    // itself.
    std::lock_guard lock(sourceLock);
    backend = Source() ? Source()() : MakePulseWaveIn();
  }
  if (!backend)
    return MMSYSERR_NODRIVER;
  auto opened = std::make_unique<WaveInDevice>(std::move(backend), callback, instance);
  const uint32_t result =
      (flags & WAVE_OPEN_BACKGROUND) ? opened->OpenInBackground(f) : opened->Open(f);
  if (result != MMSYSERR_NOERROR) {
    // Copied now because the device that holds the reason is destroyed on return; *device stays
    // null.
    openFailure = opened->FailureDetail();
    return result;
  }
  *device = opened.release();
  return MMSYSERR_NOERROR;
}

std::string WaveInOpenFailure() {
  return openFailure;
}

std::string WaveInDeviceFailure(HWAVEIN device) {
  return device ? device->FailureDetail() : std::string();
}

uint32_t WaveInSetRelaxedDelivery(HWAVEIN device, bool relaxed) {
  if (!device)
    return MMSYSERR_INVALHANDLE;
  device->SetRelaxedDelivery(relaxed);
  return MMSYSERR_NOERROR;
}

// The handle is a raw pointer that the caller has held since waveInOpen. It is deleted only when
// Close succeeds; after a refusal such as WAVERR_STILLPLAYING it remains valid, so the caller can
// reset and try again. After success it must not be used again, as the null check cannot recognise
// a deleted device.
uint32_t waveInClose(HWAVEIN device) {
  if (!device)
    return MMSYSERR_INVALHANDLE;
  const uint32_t result = device->Close();
  if (result == MMSYSERR_NOERROR)
    delete device;
  return result;
}

uint32_t waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, uint32_t headerSize) {
  if (!device)
    return MMSYSERR_INVALHANDLE;
  // The handle is checked first, so a call with both a null device and a bad header reports
  // MMSYSERR_INVALHANDLE.
  if (!HeaderUsable(header, headerSize))
    return MMSYSERR_INVALPARAM;
  return device->Prepare(header);
}

uint32_t waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, uint32_t headerSize) {
  if (!device)
    return MMSYSERR_INVALHANDLE;
  if (!HeaderUsable(header, headerSize))
    return MMSYSERR_INVALPARAM;
  return device->Unprepare(header);
}

uint32_t waveInAddBuffer(HWAVEIN device, WAVEHDR* header, uint32_t headerSize) {
  if (!device)
    return MMSYSERR_INVALHANDLE;
  if (!HeaderUsable(header, headerSize))
    return MMSYSERR_INVALPARAM;
  return device->Add(header);
}

uint32_t waveInStart(HWAVEIN device) {
  return device ? device->Start() : MMSYSERR_INVALHANDLE;
}
uint32_t waveInStop(HWAVEIN device) {
  return device ? device->Stop() : MMSYSERR_INVALHANDLE;
}
uint32_t waveInReset(HWAVEIN device) {
  return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

// The texts are string literals: they stay valid for the whole run and must not be freed.
const char* WaveInErrorText(uint32_t result) {
  switch (result) {
    case MMSYSERR_NOERROR:
      return "no error";
    case MMSYSERR_ERROR:
      return "unspecified error";
    case MMSYSERR_BADDEVICEID:
      return "no such input device";
    case MMSYSERR_INVALHANDLE:
      return "the device is closed or closing";
    case MMSYSERR_NODRIVER:
      return "the sound source is not available";
    case MMSYSERR_NOMEM:
      return "out of memory";
    case MMSYSERR_INVALFLAG:
      return "invalid flag";
    case MMSYSERR_INVALPARAM:
      return "invalid parameter";
    case MMSYSERR_TIMEOUT:
      return "the sound server did not answer in time";
    case WAVERR_BADFORMAT:
      return "the sound format is not supported by the source";
    case WAVERR_STILLPLAYING:
      return "buffers are still queued";
    case WAVERR_UNPREPARED:
      return "the buffer header is not prepared";
    default:
      return "unknown error";
  }
}

}  // namespace zorvane

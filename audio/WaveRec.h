// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TWaveRec: records 16-bit PCM sound from the wave-input layer into a ring of
// up to 20 buffers. For every completely filled buffer it calls OnData (on
// the capture thread), posts WM_RECORDER_DATA to its window and gives the
// buffer straight back to the device. Failures are posted as window messages
// with a numeric code, never thrown.
//
// Threads: every member function belongs to the thread that owns the
// recorder (the GUI thread), except DriverCallback and what it calls, which
// run on the device's capture thread. Shared between the two: Stopping,
// Paused, SourceLost, LostResult, QueuedBuffers, BufferSize, BytesTotal,
// Window (atomics) and OnData (under its lock).
//
// A buffer that comes back partly filled because recording is paused,
// stopped or reset is counted (rounded down to a multiple of 4) without an
// error; error 11 stands for a short buffer delivered while recording.
//
// A recorder made with freeOnClose must be allocated with new: Close, a
// failed Open and nothing else then delete it, which runs OnClose. A device
// that still refuses to close after the retry keeps the recorder as its
// callback's instance and may keep its buffers: such a recorder is not freed
// (it would be written after its end), only silenced, and OnClose runs.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Messages.h"
#include "platform/wavein/WaveIn.h"

namespace zorvane {

// Messages posted by the recorder (lParam always 0).
inline constexpr uint32_t WM_RECORDER_ERROR = WM_USER + 11;        // wParam: error code
inline constexpr uint32_t WM_RECORDER_OPEN_FAILED = WM_USER + 12;  // posted 3, then 1
inline constexpr uint32_t WM_RECORDER_DATA = WM_USER + 13;         // wParam: BytesTotal
// The source has played all its sound (a file at its end); wParam 0. Not an
// error: the owner closes the recorder and shows nothing.
inline constexpr uint32_t WM_RECORDER_END = WM_USER + 14;

// Error codes of WM_RECORDER_ERROR.
inline constexpr WPARAM kRecErrPrepare = 3;      // a header could not be prepared
inline constexpr WPARAM kRecErrUnprepare = 4;    // a completed header could not be unprepared
inline constexpr WPARAM kRecErrAddBuffer = 7;    // a buffer was refused (unprepared again)
inline constexpr WPARAM kRecErrStart = 8;        // start, or in SetPaused stop / restart, refused
inline constexpr WPARAM kRecErrOddBytes = 11;    // byte count not a multiple of 4, rounded down
inline constexpr WPARAM kRecErrFormatCode = 14;  // not one of the three format codes
inline constexpr WPARAM kRecErrWhileOpen = 15;   // a setting changed while open
// The sound source was lost while recording: the sound server died or
// stopped answering, or the stream was killed. The device has returned the
// queued buffers; the owner closes the recorder as for any other error.
inline constexpr WPARAM kRecErrSourceLost = 20;

// Format codes: the format capability bits of the three format records.
inline constexpr int32_t WAVE_FORMAT_2M16 = 0x40;   // 22050 Hz mono
inline constexpr int32_t WAVE_FORMAT_4M16 = 0x400;  // 44100 Hz mono
inline constexpr int32_t WAVE_FORMAT_4S16 = 0x800;  // 44100 Hz stereo

inline constexpr WAVEFORMATEX kFormat2M16{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
inline constexpr WAVEFORMATEX kFormat4M16{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
inline constexpr WAVEFORMATEX kFormat4S16{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

class TWaveRec {
 public:
  static constexpr int32_t kMaxBuffers = 20;
  static constexpr uint32_t kMinBufferBytes = 2048;
  using DataEvent = std::function<void(const void* data)>;
  using CloseEvent = std::function<void(TWaveRec* sender)>;

  // Defaults: closed, 44100 Hz stereo, three buffers of 81920 bytes, the
  // default input. window 0 posts nothing.
  TWaveRec(HWND window, bool freeOnClose);
  // Stops and closes a device still open, frees the buffers, then runs OnClose.
  ~TWaveRec();

  TWaveRec(const TWaveRec&) = delete;
  TWaveRec& operator=(const TWaveRec&) = delete;

  // Opens DeviceId and starts recording; false when already open or when the
  // device fails (reported by message; with FreeOnClose the recorder is then
  // gone when Open returns).
  bool Open();
  // Stops recording and closes the device; with FreeOnClose deletes the
  // recorder, also when it was not open.
  void Close();
  bool IsOpen() const { return Handle != nullptr; }

  // Stops or restarts recording without closing; on a closed recorder only
  // clears Paused.
  void SetPaused(bool paused);
  // Settings, only while closed (else error 15).
  void SetFormatCode(int32_t code);
  void SetBufferSize(uint32_t bytes);  // down to a multiple of 4, at least 2048
  void SetBufferCount(int32_t count);  // 0 keeps the count, above 20 gives 20
  // Relaxed delivery for while nothing is shown: the device may fill several
  // buffers at a time (see WaveInSetRelaxedDelivery). Open or closed; kept
  // for the next Open.
  void SetRelaxedDelivery(bool relaxed);

  // Any thread. SetWindow sets the receiver of the messages; DetachWindow
  // stops them (OnData still runs).
  void SetWindow(HWND window) { Window.store(window); }
  void DetachWindow() { Window.store(0); }

  // The data event. Both return only once no call of the previous event is
  // running, and no later call of it starts: an owner can rely on that to
  // change what the event touches.
  void SetOnData(DataEvent handler);
  void ClearOnData() { SetOnData(nullptr); }

  // The device's callback; capture thread.
  static void DriverCallback(HWAVEIN device, uint32_t message, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);

  // Read-only views for the owner and for tests.
  int32_t QueuedBufferCount() const { return QueuedBuffers.load(); }
  const WAVEFORMATEX& Format() const { return *WaveFormat; }
  uint32_t BufferBytes() const { return BufferSize.load(); }
  int32_t BuffersInUse() const { return BufferCount; }
  const WAVEHDR* Header(int32_t i) const { return Headers[static_cast<size_t>(i)]; }
  bool IsPaused() const { return Paused.load(); }
  HWND TargetWindow() const { return Window.load(); }
  int32_t CurrentFormatCode() const { return FormatCode; }

  // Why the device could not be opened, or why its source was lost, as the
  // source says (empty when it says nothing): after a background open failed
  // or the source was lost, while still open.
  std::string OpenFailure() const { return Handle ? WaveInDeviceFailure(Handle) : std::string(); }
  // Why the source was lost, as the device's result says (empty before a
  // loss was reported). Any thread.
  std::string LossReason() const {
    const uint32_t result = LostResult.load();
    return result == MMSYSERR_NOERROR ? std::string() : WaveInErrorText(result);
  }

  // Set or read directly. OnClose, DeviceId and OpenInBackground belong to
  // the owning thread;
  // BytesTotal is written on the capture thread and may be read anywhere.
  CloseEvent OnClose;
  int32_t DeviceId = WAVE_MAPPER;
  // The device opens in the background, so Open never waits for the sound
  // server: it returns true at once, and a source that then fails to open is
  // reported by WM_RECORDER_OPEN_FAILED (3, then 1), as a failed Open reports
  // it; the recorder stays open until its owner closes it.
  bool OpenInBackground = false;
  std::atomic<uint32_t> BytesTotal{0};

 private:
  // Prepares and adds one buffer; 0 or the recorder's error code.
  WPARAM QueueBuffer(WAVEHDR* header);
  // Capture thread: one buffer back from the device.
  void BufferDone(HWAVEIN device, WAVEHDR* header);
  // Waits (20 ms steps, about 2 s at most) until no header in use is
  // prepared or queued.
  void WaitForBuffers() const;
  // Resets and closes the open device, once buffers are back; the close is
  // retried once after a second. Leaves Handle none, or set when the device
  // still refuses to close.
  void StopAndCloseDevice(bool retryClose);
  void AllocateHeaders();
  void FreeHeaders();
  void Post(uint32_t message, WPARAM wParam);
  // Frees the recorder when FreeOnClose is set; the caller returns at once.
  // Kept out of line: inlined into a caller whose recorder lives on the stack
  // (FreeOnClose false), the compiler would warn about the delete it never runs.
  [[gnu::noinline]] void FreeIfOwned();
  // FreeIfOwned for a device that would not close: the recorder stays, with
  // its messages and data event stopped, and OnClose runs.
  void Abandon();

  HWAVEIN Handle = nullptr;
  std::atomic<int32_t> QueuedBuffers{0};
  const WAVEFORMATEX* WaveFormat = &kFormat4S16;
  std::atomic<uint32_t> BufferSize{81920};
  int32_t BufferCount = 3;
  bool RelaxedDelivery = false;
  std::array<WAVEHDR*, kMaxBuffers> Headers{};
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Paused{false};
  const bool FreeOnClose;
  std::atomic<HWND> Window;
  int32_t FormatCode = WAVE_FORMAT_4S16;
  // Set by the callback when the device reports its source lost: the buffers
  // it returns afterwards are only unprepared.
  std::atomic<bool> SourceLost{false};
  // The device's result when it reported its source lost (WIM_ERROR), for
  // the reason the owner gives; MMSYSERR_NOERROR until then.
  std::atomic<uint32_t> LostResult{0};

  std::mutex onDataLock_;  // held while OnData runs and while it changes
  DataEvent OnData;
};

}  // namespace zorvane

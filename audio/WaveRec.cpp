// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WaveRec.h"

#include <chrono>
#include <thread>

namespace zorvane {

namespace {

constexpr uint32_t kHeaderSize = sizeof(WAVEHDR);

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

TWaveRec::TWaveRec(HWND window, bool freeOnClose) : FreeOnClose(freeOnClose), Window(window) {
  AllocateHeaders();
}

TWaveRec::~TWaveRec() {
  if (Handle) {
    Stopping = true;
    StopAndCloseDevice(false);
  }
  FreeHeaders();
  if (OnClose)
    OnClose(this);
}

void TWaveRec::AllocateHeaders() {
  const uint32_t bytes = BufferSize.load();
  for (int32_t i = 0; i < BufferCount; ++i) {
    auto* header = new WAVEHDR;
    header->lpData = new char[bytes];
    header->dwBufferLength = bytes;
    Headers[static_cast<size_t>(i)] = header;
  }
}

void TWaveRec::FreeHeaders() {
  for (int32_t i = 0; i < BufferCount; ++i) {
    WAVEHDR*& header = Headers[static_cast<size_t>(i)];
    delete[] header->lpData;
    delete header;
    header = nullptr;
  }
}

void TWaveRec::FreeIfOwned() {
  if (!FreeOnClose)
    return;
  if (Handle) {
    Abandon();
    return;
  }
  delete this;
}

void TWaveRec::Abandon() {
  // Nothing more reaches the owner, which forgets the recorder as after a
  // close; the device may still call back and fill the buffers it holds.
  DetachWindow();
  ClearOnData();
  if (OnClose) {
    const CloseEvent closed = std::move(OnClose);
    OnClose = nullptr;
    closed(this);
  }
}

void TWaveRec::Post(uint32_t message, WPARAM wParam) {
  HWND window = Window.load();
  if (window == 0)
    return;
  // A window that is gone gets nothing more until SetWindow; a SetWindow that
  // came in between is kept.
  if (!PostMessageA(window, message, wParam, 0))
    Window.compare_exchange_strong(window, 0);
}

void TWaveRec::SetOnData(DataEvent handler) {
  std::lock_guard lock(onDataLock_);
  OnData = std::move(handler);
}

WPARAM TWaveRec::QueueBuffer(WAVEHDR* header) {
  header->dwFlags = 0;
  if (waveInPrepareHeader(Handle, header, kHeaderSize) != MMSYSERR_NOERROR)
    return kRecErrPrepare;
  if (waveInAddBuffer(Handle, header, kHeaderSize) != MMSYSERR_NOERROR) {
    waveInUnprepareHeader(Handle, header, kHeaderSize);
    return kRecErrAddBuffer;
  }
  ++QueuedBuffers;
  return 0;
}

bool TWaveRec::Open() {
  if (Handle)
    return false;
  SourceLost = false;
  HWAVEIN device = nullptr;
  const uint32_t flags = CALLBACK_FUNCTION | (OpenInBackground ? WAVE_OPEN_BACKGROUND : 0);
  if (waveInOpen(&device, DeviceId, WaveFormat, &TWaveRec::DriverCallback,
                 reinterpret_cast<uintptr_t>(this), flags) != MMSYSERR_NOERROR) {
    Handle = nullptr;
    Post(WM_RECORDER_OPEN_FAILED, 3);
    Post(WM_RECORDER_OPEN_FAILED, 1);
    FreeIfOwned();
    return false;
  }
  Handle = device;
  if (RelaxedDelivery)
    WaveInSetRelaxedDelivery(Handle, true);
  BytesTotal = 0;
  QueuedBuffers = 0;
  Stopping = true;

  for (int32_t i = 0; i < BufferCount; ++i) {
    const WPARAM error = QueueBuffer(Headers[static_cast<size_t>(i)]);
    if (error != 0) {
      StopAndCloseDevice(false);
      Post(WM_RECORDER_ERROR, error);
      FreeIfOwned();
      return false;
    }
  }

  // Buffers may complete as soon as recording starts, so they count from then on.
  Stopping = false;
  if (waveInStart(Handle) != MMSYSERR_NOERROR) {
    Stopping = true;
    Post(WM_RECORDER_ERROR, kRecErrStart);
    StopAndCloseDevice(false);
    FreeIfOwned();
    return false;
  }
  return true;
}

void TWaveRec::WaitForBuffers() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool busy = false;
    for (int32_t i = 0; i < BufferCount && !busy; ++i)
      busy =
          (Headers[static_cast<size_t>(i)]->dwFlags.load() & (WHDR_PREPARED | WHDR_INQUEUE)) != 0;
    if (!busy)
      break;
    Sleep(20);
  }
  Sleep(20);
}

void TWaveRec::StopAndCloseDevice(bool retryClose) {
  // The device returns every queued buffer through the callback, which only
  // unprepares it while Stopping is set. Waiting for that, rather than for a
  // fixed time, makes sure the device lets itself be closed and that no
  // buffer is in its hands when the buffers are freed.
  waveInReset(Handle);
  // A callback already past its Stopping check when the reset came gives its
  // buffer back to the device. The reset returns only once that callback has
  // finished, and every later one sees Stopping: a second reset returns that
  // buffer too, so it is neither left in the device nor freed while queued.
  waveInReset(Handle);
  WaitForBuffers();
  uint32_t closed = waveInClose(Handle);
  if (closed != MMSYSERR_NOERROR && retryClose) {
    Sleep(1000);
    closed = waveInClose(Handle);
  }
  if (closed == MMSYSERR_NOERROR)
    Handle = nullptr;
}

void TWaveRec::Close() {
  if (!Handle) {
    FreeIfOwned();
    return;
  }
  Stopping = true;
  StopAndCloseDevice(true);
  FreeIfOwned();
}

void TWaveRec::DriverCallback(HWAVEIN device, uint32_t message, uintptr_t instance,
                              uintptr_t param1, uintptr_t) {
  auto* self = reinterpret_cast<TWaveRec*>(instance);
  if (message == WIM_OPEN && param1 != MMSYSERR_NOERROR) {
    // A background open failed; the buffers it returns are only unprepared.
    self->SourceLost = true;
    if (!self->Stopping) {
      self->Post(WM_RECORDER_OPEN_FAILED, 3);
      self->Post(WM_RECORDER_OPEN_FAILED, 1);
    }
    return;
  }
  if (message == WIM_ERROR) {
    self->LostResult = static_cast<uint32_t>(param1);
    self->SourceLost = true;
    self->Post(WM_RECORDER_ERROR, kRecErrSourceLost);
    return;
  }
  if (message == WIM_END) {
    self->Post(WM_RECORDER_END, 0);
    return;
  }
  if (message != WIM_DATA)
    return;
  self->BufferDone(device, reinterpret_cast<WAVEHDR*>(param1));
}

void TWaveRec::BufferDone(HWAVEIN device, WAVEHDR* header) {
  if (waveInUnprepareHeader(device, header, kHeaderSize) != MMSYSERR_NOERROR)
    Post(WM_RECORDER_ERROR, kRecErrUnprepare);
  else
    --QueuedBuffers;
  // After a lost source the returned buffers carry nothing worth reporting.
  if (SourceLost)
    return;

  uint32_t bytes = header->dwBytesRecorded;
  if (bytes % 4 != 0) {
    bytes -= bytes % 4;
    // A buffer handed back because recording is being paused, stopped or
    // reset ends wherever the stop came: that is no fault. Only a short
    // buffer the device delivers while recording is.
    if (!Stopping && !Paused)
      Post(WM_RECORDER_ERROR, kRecErrOddBytes);
  }
  if (Stopping)
    return;  // the buffer stays unprepared and off the device

  const uint32_t total = BytesTotal.fetch_add(bytes) + bytes;
  if (bytes == BufferSize.load()) {
    std::lock_guard lock(onDataLock_);
    if (OnData)
      OnData(header->lpData);
  }
  Post(WM_RECORDER_DATA, total);

  if (waveInPrepareHeader(device, header, kHeaderSize) != MMSYSERR_NOERROR) {
    Post(WM_RECORDER_ERROR, kRecErrPrepare);
    return;
  }
  const uint32_t added = waveInAddBuffer(device, header, kHeaderSize);
  if (added != MMSYSERR_NOERROR) {
    waveInUnprepareHeader(device, header, kHeaderSize);
    // A source lost while this buffer was on its way back refuses it; the
    // loss itself follows as error 20, and is the one thing to report.
    if (added != MMSYSERR_NODRIVER)
      Post(WM_RECORDER_ERROR, kRecErrAddBuffer);
    return;
  }
  ++QueuedBuffers;
}

void TWaveRec::SetPaused(bool paused) {
  if (!Handle) {
    Paused = false;
    return;
  }
  if (paused == Paused)
    return;
  // Set before the stop: the device returns the buffer being filled, and
  // waveInStop returns only after the callback has seen it, so that buffer
  // always meets Paused set.
  Paused = paused;
  const uint32_t result = paused ? waveInStop(Handle) : waveInStart(Handle);
  if (result != MMSYSERR_NOERROR)
    Post(WM_RECORDER_ERROR, kRecErrStart);
}

void TWaveRec::SetFormatCode(int32_t code) {
  if (code == FormatCode)
    return;
  if (Handle) {
    Post(WM_RECORDER_ERROR, kRecErrWhileOpen);
    return;
  }
  switch (code) {
    case WAVE_FORMAT_2M16:
      WaveFormat = &kFormat2M16;
      break;
    case WAVE_FORMAT_4M16:
      WaveFormat = &kFormat4M16;
      break;
    case WAVE_FORMAT_4S16:
      WaveFormat = &kFormat4S16;
      break;
    default:
      Post(WM_RECORDER_ERROR, kRecErrFormatCode);
      return;
  }
  FormatCode = code;
}

void TWaveRec::SetBufferSize(uint32_t bytes) {
  if (Handle) {
    Post(WM_RECORDER_ERROR, kRecErrWhileOpen);
    return;
  }
  bytes -= bytes % 4;
  if (bytes < kMinBufferBytes)
    bytes = kMinBufferBytes;
  if (bytes == BufferSize.load())
    return;
  for (int32_t i = 0; i < BufferCount; ++i) {
    WAVEHDR* header = Headers[static_cast<size_t>(i)];
    delete[] header->lpData;
    header->lpData = new char[bytes];
    header->dwBufferLength = bytes;
    header->dwBytesRecorded = 0;
    header->dwFlags = 0;
  }
  BufferSize = bytes;
}

void TWaveRec::SetRelaxedDelivery(bool relaxed) {
  RelaxedDelivery = relaxed;
  if (Handle)
    WaveInSetRelaxedDelivery(Handle, relaxed);
}

void TWaveRec::SetBufferCount(int32_t count) {
  if (count > kMaxBuffers)
    count = kMaxBuffers;
  // A negative count names no ring; it is ignored like 0.
  if (count == BufferCount || count <= 0)
    return;
  if (Handle) {
    Post(WM_RECORDER_ERROR, kRecErrWhileOpen);
    return;
  }
  FreeHeaders();
  BufferCount = count;
  AllocateHeaders();
}

}  // namespace zorvane

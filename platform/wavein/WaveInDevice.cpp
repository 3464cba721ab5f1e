// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/WaveInDevice.h"

#include <cstring>

namespace zorvane {

void WaveInDevice::List::Push(WAVEHDR* header) {
  header->lpNext = nullptr;
  if (tail)
    tail->lpNext = header;
  else
    head = header;
  tail = header;
}

WAVEHDR* WaveInDevice::List::Pop() {
  WAVEHDR* header = head;
  if (!header)
    return nullptr;
  head = header->lpNext;
  if (!head)
    tail = nullptr;
  header->lpNext = nullptr;
  return header;
}

WaveInDevice::WaveInDevice(std::unique_ptr<WaveInBackend> backend, WaveInProc callback,
                           uintptr_t instance)
    : backend_(std::move(backend)), callback_(callback), instance_(instance) {}

WaveInDevice::~WaveInDevice() {
  EndOpener();
  if (thread_.joinable()) {
    {
      std::lock_guard lock(lock_);
      exit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
}

uint32_t WaveInDevice::Open(const WAVEFORMATEX& format) {
  const uint32_t result = backend_->Open(format, *this);
  if (result != MMSYSERR_NOERROR)
    return result;
  thread_ = std::thread([this] { CaptureThread(); });
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::OpenInBackground(const WAVEFORMATEX& format) {
  {
    std::lock_guard lock(lock_);
    sourceOpen_ = false;
    format_ = format;
  }
  thread_ = std::thread([this] { CaptureThread(); });
  return MMSYSERR_NOERROR;
}

void WaveInDevice::OpenSource(WAVEFORMATEX format) {
  const uint32_t result = backend_->Open(format, *this);
  std::lock_guard order(backendLock_);
  bool start = false, relaxed = false;
  {
    std::lock_guard lock(lock_);
    if (closing_)
      return;  // given up: no WIM_OPEN
    if (result == MMSYSERR_NOERROR) {
      sourceOpen_ = true;
      start = started_;
      relaxed = relaxed_;
    } else {
      failed_ = true;
      started_ = false;
    }
    openResultPending_ = true;
    openResult_ = result;
  }
  wake_.notify_one();
  if (relaxed)
    backend_->SetRelaxedDelivery(true);
  if (start) {
    const uint32_t started = backend_->Start();
    if (started != MMSYSERR_NOERROR)
      Fail(started);
  }
}

void WaveInDevice::EndOpener() {
  if (!opener_.joinable())
    return;
  {
    std::lock_guard lock(lock_);
    closing_ = true;
    openResultPending_ = false;
  }
  backend_->CancelOpen();
  opener_.join();
}

uint32_t WaveInDevice::Close() {
  if (std::this_thread::get_id() == thread_.get_id())
    return MMSYSERR_ERROR;
  const uint32_t refusal = backend_->CanClose();
  if (refusal != MMSYSERR_NOERROR)
    return refusal;
  {
    std::unique_lock lock(lock_);
    // A callback that is running may still re-queue its buffer; wait for it
    // before judging the queue, so that success means no callback is left.
    // Closing is decided in the same breath, so no loss can slip in after.
    idle_.wait(lock, [this] { return !inCallback_; });
    if (!queued_.Empty() || !returned_.Empty() || errorPending_)
      return WAVERR_STILLPLAYING;
    closing_ = true;
    started_ = false;
    endPending_ = false;  // nothing is reported to an owner that is closing
  }
  EndOpener();
  backend_->Close();
  {
    std::lock_guard lock(lock_);
    exit_ = true;
  }
  wake_.notify_all();
  thread_.join();
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::Prepare(WAVEHDR* header) {
  if (!header->lpData || header->dwBufferLength == 0)
    return MMSYSERR_INVALPARAM;
  if (header->dwFlags.load() & WHDR_PREPARED)
    return MMSYSERR_NOERROR;
  const uint32_t refusal = backend_->Prepare(*header);
  if (refusal != MMSYSERR_NOERROR)
    return refusal;
  header->dwFlags.fetch_or(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::Unprepare(WAVEHDR* header) {
  const uint32_t flags = header->dwFlags.load();
  if (flags & WHDR_INQUEUE)
    return WAVERR_STILLPLAYING;
  if (!(flags & WHDR_PREPARED))
    return MMSYSERR_NOERROR;
  const uint32_t refusal = backend_->Unprepare(*header);
  if (refusal != MMSYSERR_NOERROR)
    return refusal;
  header->dwFlags.fetch_and(~WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::Add(WAVEHDR* header) {
  if (!(header->dwFlags.load() & WHDR_PREPARED))
    return WAVERR_UNPREPARED;
  if (header->dwFlags.load() & WHDR_INQUEUE)
    return WAVERR_STILLPLAYING;
  // The backend is asked without lock_ held: it may feed data under locks of
  // its own, which come before lock_.
  const uint32_t refusal = backend_->Add(*header);
  if (refusal != MMSYSERR_NOERROR)
    return refusal;
  std::lock_guard lock(lock_);
  if (closing_)
    return MMSYSERR_INVALHANDLE;
  if (failed_)
    return MMSYSERR_NODRIVER;
  header->dwBytesRecorded = 0;
  header->dwFlags.store((header->dwFlags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
  queued_.Push(header);
  return MMSYSERR_NOERROR;
}

void WaveInDevice::SetRelaxedDelivery(bool relaxed) {
  std::lock_guard order(backendLock_);
  bool open;
  {
    std::lock_guard lock(lock_);
    relaxed_ = relaxed;
    open = sourceOpen_ && !failed_;
  }
  if (open)
    backend_->SetRelaxedDelivery(relaxed);
}

uint32_t WaveInDevice::Start() {
  std::lock_guard order(backendLock_);
  {
    std::lock_guard lock(lock_);
    if (failed_)
      return MMSYSERR_NODRIVER;
    if (started_)
      return MMSYSERR_NOERROR;
    started_ = true;
    if (!sourceOpen_) {
      // The first start opens the source; recording begins once it is open.
      if (!opener_.joinable())
        opener_ = std::thread([this, format = format_] { OpenSource(format); });
      return MMSYSERR_NOERROR;
    }
  }
  const uint32_t result = backend_->Start();
  if (result != MMSYSERR_NOERROR) {
    std::lock_guard lock(lock_);
    started_ = false;
  }
  return result;
}

uint32_t WaveInDevice::Stop() {
  std::lock_guard order(backendLock_);
  bool sourceOpen;
  {
    std::lock_guard lock(lock_);
    if (failed_ || !started_)
      return MMSYSERR_NOERROR;
    sourceOpen = sourceOpen_;
  }
  if (sourceOpen) {
    const uint32_t result = backend_->Stop();
    if (result != MMSYSERR_NOERROR)
      return result;
  }
  {
    std::lock_guard lock(lock_);
    started_ = false;
    if (!queued_.Empty() && queued_.head->dwBytesRecorded > 0)
      ReturnHeadLocked();
  }
  wake_.notify_one();
  WaitDelivered();
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::Reset() {
  std::lock_guard order(backendLock_);
  bool wasStarted;
  {
    std::lock_guard lock(lock_);
    wasStarted = started_ && sourceOpen_;
  }
  if (wasStarted) {
    const uint32_t result = backend_->Reset();
    if (result != MMSYSERR_NOERROR)
      return result;
  }
  {
    std::lock_guard lock(lock_);
    started_ = false;
    ReturnAllLocked();
  }
  wake_.notify_one();
  WaitDelivered();
  return MMSYSERR_NOERROR;
}

void WaveInDevice::WaitDelivered() {
  // A callback that stopped its own device would wait for itself.
  if (std::this_thread::get_id() == thread_.get_id())
    return;
  std::unique_lock lock(lock_);
  idle_.wait(lock,
             [this] { return exit_ || (returned_.Empty() && !inCallback_ && !errorPending_); });
}

void WaveInDevice::Write(const void* data, size_t bytes) {
  const auto* from = static_cast<const char*>(data);
  bool completed = false;
  {
    std::lock_guard lock(lock_);
    if (!started_ || failed_)
      return;
    while (bytes > 0 && !queued_.Empty()) {
      WAVEHDR* header = queued_.head;
      const size_t room = header->dwBufferLength - header->dwBytesRecorded;
      const size_t n = bytes < room ? bytes : room;
      if (from)
        std::memcpy(header->lpData + header->dwBytesRecorded, from, n);
      else
        std::memset(header->lpData + header->dwBytesRecorded, 0, n);
      header->dwBytesRecorded += static_cast<uint32_t>(n);
      if (from)
        from += n;
      bytes -= n;
      if (header->dwBytesRecorded == header->dwBufferLength) {
        ReturnHeadLocked();
        completed = true;
      }
    }
  }
  if (completed)
    wake_.notify_one();
}

void WaveInDevice::ReturnCurrent() {
  {
    std::lock_guard lock(lock_);
    if (queued_.Empty())
      return;
    ReturnHeadLocked();
  }
  wake_.notify_one();
}

void WaveInDevice::Fail(uint32_t result) {
  {
    std::lock_guard lock(lock_);
    if (failed_ || closing_)
      return;
    failed_ = true;
    started_ = false;
    errorPending_ = true;
    errorResult_ = result;
  }
  wake_.notify_one();
}

void WaveInDevice::End() {
  {
    std::lock_guard lock(lock_);
    if (ended_ || failed_ || closing_)
      return;
    ended_ = true;
    endPending_ = true;
  }
  wake_.notify_one();
}

void WaveInDevice::ReturnHeadLocked() {
  WAVEHDR* header = queued_.Pop();
  if (!header)
    return;
  header->dwFlags.store((header->dwFlags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
  returned_.Push(header);
}

void WaveInDevice::ReturnAllLocked() {
  while (!queued_.Empty())
    ReturnHeadLocked();
}

void WaveInDevice::Deliver(uint32_t message, uintptr_t param1) {
  callback_(this, message, instance_, param1, 0);
}

void WaveInDevice::CaptureThread() {
  std::unique_lock lock(lock_);
  if (sourceOpen_) {
    lock.unlock();
    Deliver(WIM_OPEN, 0);
    lock.lock();
  }
  for (;;) {
    wake_.wait(lock, [this] {
      return exit_ || errorPending_ || endPending_ || openResultPending_ || !returned_.Empty();
    });
    uint32_t message;
    uintptr_t param;
    if (openResultPending_ && openResult_ == MMSYSERR_NOERROR) {
      // The source is open: said before any data it records.
      openResultPending_ = false;
      message = WIM_OPEN;
      param = MMSYSERR_NOERROR;
    } else if (WAVEHDR* header = returned_.Pop()) {
      // Buffers completed before a loss go out first.
      message = WIM_DATA;
      param = reinterpret_cast<uintptr_t>(header);
    } else if (openResultPending_) {
      // The open failed: said after the buffers returned before, then the
      // queue comes back.
      openResultPending_ = false;
      ReturnAllLocked();
      message = WIM_OPEN;
      param = openResult_;
    } else if (errorPending_) {
      errorPending_ = false;
      ReturnAllLocked();
      message = WIM_ERROR;
      param = errorResult_;
    } else if (endPending_) {
      endPending_ = false;
      message = WIM_END;
      param = 0;
    } else {
      break;  // exit_ with nothing left to deliver
    }
    inCallback_ = true;
    lock.unlock();
    Deliver(message, param);
    lock.lock();
    inCallback_ = false;
    idle_.notify_all();
  }
  lock.unlock();
  Deliver(WIM_CLOSE, 0);
}

}  // namespace zorvane

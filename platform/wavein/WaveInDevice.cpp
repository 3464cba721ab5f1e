// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/WaveInDevice.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace zorvane {

// Moves caller buffers through two lists: queued_ while the source fills them, then returned_
// until the capture thread has run the callback for them. The phase, both lists and the pending
// messages change under lock_, while backend calls and callbacks are made with it released. Open
// results, losses and the source's end are left as pending values for the same capture thread, so
// a single thread makes every callback. A buffer has to be prepared before it is added, and the
// device closes only once both lists are empty and no callback is running.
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
  // Without this, the next Push would link its header behind one that has already left, and head
  // would stay null.
  if (!head)
    tail = nullptr;
  header->lpNext = nullptr;
  return header;
}

WaveInDevice::WaveInDevice(std::unique_ptr<WaveInBackend> backend, WaveInProc callback,
                           uintptr_t instance)
    : backend_(std::move(backend)), callback_(callback), instance_(instance) {}

WaveInDevice::~WaveInDevice() {
  // The opener thread uses this object and its backend, so it is joined first. The capture thread
  // then still delivers whatever is pending before it obeys exit_.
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
  // Started only after the backend has opened, so a failed Open leaves no thread behind and makes
  // no callback.
  thread_ = std::thread([this] { CaptureThread(true); });
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::OpenInBackground(const WAVEFORMATEX& format) {
  {
    std::lock_guard lock(lock_);
    // phase_ starts out as Stopped, which means an open source; Start creates the opener only when
    // it finds Unopened.
    EnterLocked(Phase::Unopened);
    format_ = format;
  }
  thread_ = std::thread([this] { CaptureThread(false); });
  return MMSYSERR_NOERROR;
}

void WaveInDevice::OpenSource(WAVEFORMATEX format) {
  const uint32_t result = backend_->Open(format, *this);
  // Taken after the slow open, so Start, Stop and Reset are not held up by it, then kept until the
  // source has started, so a Stop cannot slip in between the decision and the start.
  std::lock_guard order(backendLock_);
  bool start = false, relaxed = false;
  {
    std::lock_guard lock(lock_);
    if (phase_ == Phase::Closing)
      return;  // given up: no WIM_OPEN
    if (result == MMSYSERR_NOERROR) {
      // A source lost while it opened stays lost.
      start = phase_ == Phase::OpeningToRecord;
      if (phase_ == Phase::Opening || phase_ == Phase::OpeningToRecord)
        EnterLocked(start ? Phase::Recording : Phase::Stopped);
      relaxed = relaxed_;
    } else {
      EnterLocked(Phase::Lost);
    }
    openResultToReport_ = result;
  }
  wake_.notify_one();
  if (relaxed)
    backend_->SetRelaxedDelivery(true);
  if (start) {
    // The owner's Start has already returned success by now, so a failure here can only reach it
    // as WIM_ERROR. Fail takes lock_ itself and is called with it released.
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
    // Set before the cancel, so that OpenSource finds Closing however its open ends and reports
    // nothing. The reset drops a result it had already published.
    EnterLocked(Phase::Closing);
    openResultToReport_.reset();
  }
  backend_->CancelOpen();
  opener_.join();
}

uint32_t WaveInDevice::Close() {
  // On the capture thread this is a call from the callback, which would wait for its own end and
  // then join itself.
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
    if (!queued_.Empty() || !returned_.Empty())
      return WAVERR_STILLPLAYING;
    // From here Write takes no data, Add refuses, and Fail and End return early, so no new message
    // can appear while the backend closes with lock_ released.
    EnterLocked(Phase::Closing);
    // Nothing is reported to an owner that is closing. A loss that came after
    // the last buffer was back has nothing left to return, so it does not hold
    // the close up: refused, the device would stay open, its callback aimed
    // at an owner that frees itself once it has closed.
    errorToReport_.reset();
    endToReport_ = false;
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
  // The phase is judged only now because it may have changed during the backend call.
  std::lock_guard lock(lock_);
  if (phase_ == Phase::Closing)
    return MMSYSERR_INVALHANDLE;
  if (phase_ == Phase::Lost)
    return MMSYSERR_NODRIVER;
  header->dwBytesRecorded = 0;
  // WHDR_PREPARED survives this. WHDR_INQUEUE stays set until ReturnHeadLocked, and meanwhile
  // Unprepare and a second Add answer WAVERR_STILLPLAYING.
  header->dwFlags.store((header->dwFlags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
  queued_.Push(header);
  return MMSYSERR_NOERROR;
}

void WaveInDevice::SetRelaxedDelivery(bool relaxed) {
  // Held across the backend call, so that two callers cannot leave relaxed_ and the backend with
  // different settings.
  std::lock_guard order(backendLock_);
  bool open;
  {
    std::lock_guard lock(lock_);
    relaxed_ = relaxed;
    open = SourceOpenLocked();
  }
  if (open)
    backend_->SetRelaxedDelivery(relaxed);
}

uint32_t WaveInDevice::Start() {
  std::lock_guard order(backendLock_);
  {
    std::lock_guard lock(lock_);
    if (phase_ == Phase::Lost)
      return MMSYSERR_NODRIVER;
    if (RecordingAskedLocked())
      return MMSYSERR_NOERROR;
    if (phase_ == Phase::Unopened || phase_ == Phase::Opening) {
      // The first start opens the source; recording begins once it is open.
      if (phase_ == Phase::Unopened)
        opener_ = std::thread([this, format = format_] { OpenSource(format); });
      // lock_ has been held since before the opener was created, so OpenSource cannot read the
      // phase until this is set. When the phase was already Opening, the running opener picks the
      // request up.
      EnterLocked(Phase::OpeningToRecord);
      return MMSYSERR_NOERROR;
    }
    // Entered before the backend starts, since Write drops data that arrives in any phase where
    // recording is not asked for.
    EnterLocked(Phase::Recording);
  }
  const uint32_t result = backend_->Start();
  if (result != MMSYSERR_NOERROR) {
    std::lock_guard lock(lock_);
    EndRecordingLocked();
  }
  return result;
}

void WaveInDevice::EnterLocked(Phase next) {
  assert(phase_ != Phase::Closing || next == Phase::Closing);
  assert(phase_ != Phase::Lost || next == Phase::Lost || next == Phase::Closing);
  phase_ = next;
}

void WaveInDevice::EndRecordingLocked() {
  // A source lost meanwhile stays lost.
  if (phase_ == Phase::Recording)
    EnterLocked(Phase::Stopped);
  else if (phase_ == Phase::OpeningToRecord)
    EnterLocked(Phase::Opening);
}

uint32_t WaveInDevice::Stop() {
  std::lock_guard order(backendLock_);
  bool recording;
  {
    std::lock_guard lock(lock_);
    if (!RecordingAskedLocked())
      return MMSYSERR_NOERROR;
    recording = phase_ == Phase::Recording;
  }
  if (recording) {
    const uint32_t result = backend_->Stop();
    if (result != MMSYSERR_NOERROR)
      return result;
  }
  {
    std::lock_guard lock(lock_);
    EndRecordingLocked();
    // Only a partly filled head goes back. With three 1000-byte buffers and 400 bytes recorded,
    // the first returns with dwBytesRecorded 400 and the other two stay queued for the next Start.
    if (!queued_.Empty() && queued_.head->dwBytesRecorded > 0)
      ReturnHeadLocked();
  }
  wake_.notify_one();
  WaitDelivered();
  return MMSYSERR_NOERROR;
}

uint32_t WaveInDevice::Reset() {
  std::lock_guard order(backendLock_);
  bool recording;
  {
    std::lock_guard lock(lock_);
    recording = phase_ == Phase::Recording;
  }
  if (recording) {
    const uint32_t result = backend_->Reset();
    if (result != MMSYSERR_NOERROR)
      return result;
  }
  {
    std::lock_guard lock(lock_);
    EndRecordingLocked();
    // Unlike Stop, this also returns untouched buffers, and it does so even when nothing was
    // recording.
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
  // A pending error counts as undelivered because delivering it moves the whole queue to
  // returned_.
  idle_.wait(lock,
             [this] { return exit_ || (returned_.Empty() && !inCallback_ && !errorToReport_); });
}

void WaveInDevice::Write(const void* data, size_t bytes) {
  const auto* from = static_cast<const char*>(data);
  bool completed = false;
  {
    std::lock_guard lock(lock_);
    if (!RecordingAskedLocked())
      return;
    // One write may span buffers: 1500 bytes into two empty 1000-byte buffers complete the first
    // and leave 500 in the second. Bytes left when the queue runs out are dropped. Null data
    // writes zeros.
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
    // The first loss is the one reported; later ones are ignored.
    if (phase_ == Phase::Lost || phase_ == Phase::Closing)
      return;
    EnterLocked(Phase::Lost);
    errorToReport_ = result;
  }
  wake_.notify_one();
}

void WaveInDevice::End() {
  {
    std::lock_guard lock(lock_);
    if (ended_ || phase_ == Phase::Lost || phase_ == Phase::Closing)
      return;
    ended_ = true;
    endToReport_ = true;
  }
  wake_.notify_one();
}

void WaveInDevice::ReturnHeadLocked() {
  WAVEHDR* header = queued_.Pop();
  if (!header)
    return;
  // The flags change before the callback runs, so the callback can unprepare or re-add the buffer
  // straight away.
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

void WaveInDevice::CaptureThread(bool announceOpen) {
  if (announceOpen)
    Deliver(WIM_OPEN, 0);
  std::unique_lock lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] {
      return exit_ || errorToReport_ || endToReport_ || openResultToReport_ || !returned_.Empty();
    });
    uint32_t message;
    uintptr_t param;
    // An empty optional never equals a value, so this holds only for a successful open that is
    // waiting. A failed one falls through to the branches below.
    if (openResultToReport_ == MMSYSERR_NOERROR) {
      // The source is open: said before any data it records.
      openResultToReport_.reset();
      message = WIM_OPEN;
      param = MMSYSERR_NOERROR;
    } else if (WAVEHDR* header = returned_.Pop()) {
      // Buffers completed before a loss go out first.
      message = WIM_DATA;
      param = reinterpret_cast<uintptr_t>(header);
    } else if (openResultToReport_) {
      // The open failed: said after the buffers returned before, then the
      // queue comes back.
      param = *std::exchange(openResultToReport_, std::nullopt);
      ReturnAllLocked();
      message = WIM_OPEN;
    } else if (errorToReport_) {
      param = *std::exchange(errorToReport_, std::nullopt);
      // The error itself goes out first; the buffers moved here follow as WIM_DATA on the next
      // rounds.
      ReturnAllLocked();
      message = WIM_ERROR;
    } else if (endToReport_) {
      endToReport_ = false;
      message = WIM_END;
      param = 0;
    } else {
      break;  // exit_ with nothing left to deliver
    }
    // Set before lock_ is released: the popped buffer is in neither list now, and this flag alone
    // tells Close and WaitDelivered that it is still on its way.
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

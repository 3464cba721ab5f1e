// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One open wave-input device: the header queue, the buffers on their way
// back, and the capture thread that runs the caller's callback. The layer's
// functions in WaveIn.h are thin calls into this class.
//
// Threads: see WaveIn.h. All queue state is guarded by lock_; the callback
// always runs without it held, so it may call back into the layer. A
// background open runs the backend's Open on an opener thread; backendLock_
// orders the owner's Start, Stop and Reset with the start it makes when the
// source has opened (backendLock_ comes before lock_).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

class WaveInDevice final : public WaveInFeed {
 public:
  WaveInDevice(std::unique_ptr<WaveInBackend> backend, WaveInProc callback, uintptr_t instance);
  ~WaveInDevice();

  WaveInDevice(const WaveInDevice&) = delete;
  WaveInDevice& operator=(const WaveInDevice&) = delete;

  // Opens the backend and starts the capture thread.
  uint32_t Open(const WAVEFORMATEX& format);
  // Starts the capture thread; the first Start opens the backend on the
  // opener thread, and the result arrives as WIM_OPEN.
  uint32_t OpenInBackground(const WAVEFORMATEX& format);
  // Fails while buffers are queued or on their way back; otherwise closes the
  // backend and joins the capture thread (which delivers WIM_CLOSE last).
  uint32_t Close();
  std::string FailureDetail() const { return backend_->FailureDetail(); }

  uint32_t Prepare(WAVEHDR* header);
  uint32_t Unprepare(WAVEHDR* header);
  uint32_t Add(WAVEHDR* header);
  uint32_t Start();
  uint32_t Stop();
  uint32_t Reset();
  // Passed to the source once it is open (a background open passes it on
  // when it completes).
  void SetRelaxedDelivery(bool relaxed);

  // WaveInFeed
  void Write(const void* data, size_t bytes) override;
  void ReturnCurrent() override;
  void Fail(uint32_t result) override;
  void End() override;

 private:
  struct List {
    WAVEHDR* head = nullptr;
    WAVEHDR* tail = nullptr;
    bool Empty() const { return head == nullptr; }
    void Push(WAVEHDR* header);
    WAVEHDR* Pop();
  };

  // Moves the head of the queue (or the whole queue) to the returned list.
  // Caller holds lock_.
  void ReturnHeadLocked();
  void ReturnAllLocked();
  // Owning thread: waits until every buffer returned so far has been through
  // the callback (Stop and Reset return only then).
  void WaitDelivered();
  void CaptureThread();
  // Opener thread: opens the backend, publishes the result and starts the
  // source if recording was asked for meanwhile.
  void OpenSource(WAVEFORMATEX format);
  // Gives up a background open still under way and waits for its thread.
  void EndOpener();
  void Deliver(uint32_t message, uintptr_t param1);

  std::unique_ptr<WaveInBackend> backend_;
  const WaveInProc callback_;
  const uintptr_t instance_;

  std::mutex backendLock_;
  std::mutex lock_;
  std::condition_variable wake_;  // capture thread: something to deliver
  std::condition_variable idle_;  // Close: no callback running
  List queued_;                   // handed to us, being filled in order
  List returned_;                 // filled or returned, callback not yet run
  bool started_ = false;
  bool failed_ = false;        // the source was lost
  bool errorPending_ = false;  // WIM_ERROR not yet delivered
  uint32_t errorResult_ = 0;
  bool sourceOpen_ = true;          // false while a background open runs
  bool openResultPending_ = false;  // WIM_OPEN of a background open not yet delivered
  uint32_t openResult_ = 0;
  WAVEFORMATEX format_{};    // for a background open
  bool relaxed_ = false;     // relaxed delivery asked for
  bool ended_ = false;       // the source has no more sound
  bool endPending_ = false;  // WIM_END not yet delivered
  bool inCallback_ = false;
  bool closing_ = false;
  bool exit_ = false;
  std::thread thread_;
  std::thread opener_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One open wave-input device: the header queue, the buffers on their way
// back, and the capture thread that runs the caller's callback. The layer's
// functions in WaveIn.h are thin calls into this class.
//
// Threads: see WaveIn.h. The phase, the queue and the messages waiting for
// the capture thread are guarded by lock_; the callback always runs without
// it held, so it may call back into the layer. A background open runs the
// backend's Open on an opener thread; backendLock_ orders the owner's Start,
// Stop and Reset with the start it makes when the source has opened
// (backendLock_ comes before lock_).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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
  // announceOpen: the source opened before the thread started (WIM_OPEN is
  // its first message); a background open's WIM_OPEN comes as a message.
  void CaptureThread(bool announceOpen);
  // Opener thread: opens the backend, publishes the result and starts the
  // source if recording was asked for meanwhile.
  void OpenSource(WAVEFORMATEX format);
  // Gives up a background open still under way and waits for its thread.
  void EndOpener();
  void Deliver(uint32_t message, uintptr_t param1);

  // Where the device is in its life; changed only by EnterLocked. Caller
  // holds lock_.
  enum class Phase {
    Unopened,         // opened in the background; the first Start opens the source
    Opening,          // the background open under way, recording not asked for
    OpeningToRecord,  // the same, recording asked for: it begins once open
    Stopped,          // the source open, not recording
    Recording,        // the source open and recording
    Lost,             // the source was lost, or its background open failed
    Closing,          // Close decided, or a background open given up
  };
  // Lost and Closing are never left (but for Lost to Closing).
  void EnterLocked(Phase next);
  // Recording, or asked for while the source opens: the data is taken.
  bool RecordingAskedLocked() const {
    return phase_ == Phase::Recording || phase_ == Phase::OpeningToRecord;
  }
  bool SourceOpenLocked() const { return phase_ == Phase::Stopped || phase_ == Phase::Recording; }
  // Recording (or asking for it) ends: Stop and Reset. Caller holds lock_.
  void EndRecordingLocked();

  std::unique_ptr<WaveInBackend> backend_;
  const WaveInProc callback_;
  const uintptr_t instance_;

  std::mutex backendLock_;
  std::mutex lock_;
  std::condition_variable wake_;  // capture thread: something to deliver
  std::condition_variable idle_;  // Close: no callback running
  List queued_;                   // handed to us, being filled in order
  List returned_;                 // filled or returned, callback not yet run
  Phase phase_ = Phase::Stopped;  // Open opens the source before anything else
  // Messages not yet delivered, with their param1: WIM_OPEN of a background
  // open, WIM_ERROR of a lost source, and WIM_END.
  std::optional<uint32_t> openResultToReport_;
  std::optional<uint32_t> errorToReport_;
  bool endToReport_ = false;
  WAVEFORMATEX format_{};  // for a background open
  // Apart from the phase: an option kept across a background open, and the
  // source's end, said once, after which the device records and stops as before.
  bool relaxed_ = false;  // relaxed delivery asked for
  bool ended_ = false;    // the source has no more sound
  // The capture thread's own: a callback is running (Close and the waits
  // wait for it), and the order to finish once everything is delivered,
  // given after the backend is closed (or by the destructor), so it is no phase.
  bool inCallback_ = false;
  bool exit_ = false;
  std::thread thread_;
  std::thread opener_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scripted sound source: a real backend of the wave-input layer for
// tests, driven by the test instead of a sound server. The test decides which
// calls the source refuses (so every failure path of a caller can be
// produced) and writes the recorded bytes itself: whole buffers, short ones
// (for example 4094 bytes followed by ReturnCurrent) or a lost source (Fail).
//
// Threads: Refuse and the counters may be used from any thread; the data
// calls (Write, WriteConstant, ReturnCurrent, Fail) from any thread while a
// device made from this script is open, and do nothing while none is.
// HoldOpens and OpenWaiting from any thread.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

class WaveInScript : public std::enable_shared_from_this<WaveInScript> {
 public:
  enum class Op { Open, Prepare, Unprepare, Add, Start, Stop, Reset, Close, kCount };

  // Calls number `from` .. `from + count - 1` of `op` (counted from 1 over the
  // script's life) fail with `result`.
  void Refuse(Op op, int from, int count = 1, uint32_t result = MMSYSERR_ERROR);
  // How many times `op` was called (refused calls included).
  int Calls(Op op) const;

  // The layer's source factory for this script; SetWaveInSource(Factory())
  // makes the default input follow it.
  WaveInSourceFactory Factory();

  // While held, Open waits (as a server slow to answer) until the hold is
  // let go, then goes on as scripted, or until it is given up (CancelOpen),
  // then fails with MMSYSERR_ERROR.
  void HoldOpens(bool hold);
  // An Open is waiting in the hold.
  bool OpenWaiting() const;

  bool IsOpen() const;
  WAVEFORMATEX OpenedFormat() const;
  // The relaxed delivery the open source was last asked for.
  bool Relaxed() const;

  // Data for the open device.
  void Write(const void* data, size_t bytes);
  void WriteConstant(int16_t sample, size_t bytes);
  void ReturnCurrent();
  void Fail(uint32_t result);

 private:
  class Backend;
  friend class Backend;

  // Counts the call and returns its scripted result.
  uint32_t Call(Op op);

  struct Rule {
    int from = 0;
    int count = 0;
    uint32_t result = MMSYSERR_NOERROR;
  };
  static constexpr size_t kOps = static_cast<size_t>(Op::kCount);

  mutable std::mutex lock_;
  std::array<int, kOps> calls_{};
  std::array<std::vector<Rule>, kOps> rules_{};
  WAVEFORMATEX format_{};
  bool relaxed_ = false;
  bool holdOpens_ = false;
  int openWaiting_ = 0;  // Opens in the hold
  std::condition_variable holdChanged_;

  // Guards the open device's feed; taken before the device's own lock.
  mutable std::mutex feedLock_;
  WaveInFeed* feed_ = nullptr;
};

}  // namespace zorvane

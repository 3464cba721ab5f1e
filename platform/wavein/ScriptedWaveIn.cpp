// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/ScriptedWaveIn.h"

namespace zorvane {

// Plays a wave-input source from the script held in WaveInScript. Backends made by Factory() share
// that script, and their refusable calls go through Call, which counts each one and looks up its
// result. Open stores the feed only once it has succeeded; the data calls reach the device through
// that pointer until Close clears it. lock_ guards the rules, counters and hold, feedLock_ the
// feed pointer, and no method here holds both at once.
class WaveInScript::Backend final : public WaveInBackend {
 public:
  explicit Backend(std::shared_ptr<WaveInScript> script) : script_(std::move(script)) {}

  uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) override {
    {
      std::unique_lock lock(script_->lock_);
      ++script_->openWaiting_;
      script_->holdChanged_.wait(lock, [this] { return !script_->holdOpens_ || cancelled_; });
      --script_->openWaiting_;
      // A cancelled open returns before Call, so it is not counted and uses up no rule. The flag
      // is never cleared, so later opens on this backend fail too.
      if (cancelled_)
        return MMSYSERR_ERROR;
    }
    const uint32_t result = script_->Call(Op::Open);
    if (result != MMSYSERR_NOERROR)
      return result;
    {
      std::lock_guard lock(script_->lock_);
      script_->format_ = format;
    }
    std::lock_guard lock(script_->feedLock_);
    script_->feed_ = &feed;
    return MMSYSERR_NOERROR;
  }
  void CancelOpen() override {
    {
      std::lock_guard lock(script_->lock_);
      cancelled_ = true;
    }
    script_->holdChanged_.notify_all();
  }
  void SetRelaxedDelivery(bool relaxed) override {
    std::lock_guard lock(script_->lock_);
    script_->relaxed_ = relaxed;
  }
  uint32_t Start() override { return script_->Call(Op::Start); }
  uint32_t Stop() override { return script_->Call(Op::Stop); }
  uint32_t Reset() override { return script_->Call(Op::Reset); }
  uint32_t CanClose() override { return script_->Call(Op::Close); }
  // Waits for a data call in progress, since those keep feedLock_ while they use the feed.
  void Close() override {
    std::lock_guard lock(script_->feedLock_);
    script_->feed_ = nullptr;
  }
  uint32_t Prepare(const WAVEHDR&) override { return script_->Call(Op::Prepare); }
  uint32_t Unprepare(const WAVEHDR&) override { return script_->Call(Op::Unprepare); }
  uint32_t Add(const WAVEHDR&) override { return script_->Call(Op::Add); }

 private:
  std::shared_ptr<WaveInScript> script_;
  bool cancelled_ = false;  // guarded by the script's lock_
};

void WaveInScript::Refuse(Op op, int from, int count, uint32_t result) {
  std::lock_guard lock(lock_);
  rules_[static_cast<size_t>(op)].push_back({from, count, result});
}

int WaveInScript::Calls(Op op) const {
  std::lock_guard lock(lock_);
  return calls_[static_cast<size_t>(op)];
}

uint32_t WaveInScript::Call(Op op) {
  std::lock_guard lock(lock_);
  const auto i = static_cast<size_t>(op);
  const int call = ++calls_[i];
  // The first matching rule wins. A rule with from 3 and count 2 refuses calls 3 and 4, but not
  // call 5.
  for (const Rule& rule : rules_[i])
    if (call >= rule.from && call < rule.from + rule.count)
      return rule.result;
  return MMSYSERR_NOERROR;
}

WaveInSourceFactory WaveInScript::Factory() {
  // The script must already be owned by a shared_ptr; the factory and its backends then keep it
  // alive.
  std::shared_ptr<WaveInScript> self = shared_from_this();
  return [self]() -> std::unique_ptr<WaveInBackend> { return std::make_unique<Backend>(self); };
}

void WaveInScript::HoldOpens(bool hold) {
  {
    std::lock_guard lock(lock_);
    holdOpens_ = hold;
  }
  holdChanged_.notify_all();
}

bool WaveInScript::OpenWaiting() const {
  std::lock_guard lock(lock_);
  return openWaiting_ > 0;
}

bool WaveInScript::IsOpen() const {
  std::lock_guard lock(feedLock_);
  return feed_ != nullptr;
}

bool WaveInScript::Relaxed() const {
  std::lock_guard lock(lock_);
  return relaxed_;
}

WAVEFORMATEX WaveInScript::OpenedFormat() const {
  std::lock_guard lock(lock_);
  return format_;
}

void WaveInScript::Write(const void* data, size_t bytes) {
  std::lock_guard lock(feedLock_);
  if (feed_)
    feed_->Write(data, bytes);
}

void WaveInScript::WriteConstant(int16_t sample, size_t bytes) {
  // Rounds up so that an odd length stays inside the buffer: 5 bytes need 3 samples.
  std::vector<int16_t> samples((bytes + 1) / 2, sample);
  Write(samples.data(), bytes);
}

void WaveInScript::ReturnCurrent() {
  std::lock_guard lock(feedLock_);
  if (feed_)
    feed_->ReturnCurrent();
}

void WaveInScript::Fail(uint32_t result) {
  std::lock_guard lock(feedLock_);
  if (feed_)
    feed_->Fail(result);
}

}  // namespace zorvane

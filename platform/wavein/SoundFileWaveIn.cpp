// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/SoundFileWaveIn.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wavein/SoundFileReader.h"
#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(5);
// While relaxed, what has come is delivered about four blocks of 2048 frames
// at a time: a wake-up every 180 ms instead of every 5.
constexpr auto kRelaxedTick = std::chrono::milliseconds(180);
// The owner (the GUI thread) waits no longer for the open: a regular file
// opens in a few milliseconds; a FIFO or a device that sends nothing does
// not hold up the window. The reader gives up on such a source by itself
// within a second, so the thread left behind then ends.
constexpr auto kOpenTimeout = std::chrono::milliseconds(250);
constexpr size_t kChunkFrames = 256;

// What the source's thread and the owning thread share. The thread holds its
// own reference, so a thread left behind by an open that did not answer in
// time can finish on its own.
struct Player {
  Player(std::string path, bool loop) : path(std::move(path)), loop(loop) {}

  const std::string path;
  const bool loop;
  int rate = 0;
  size_t channels = 1;
  WaveInFeed* feed = nullptr;

  std::mutex lock;  // taken before the device's lock
  std::condition_variable wake;
  bool opened = false;  // the open has finished, well or not
  bool openFailed = false;
  std::string failure;
  bool abandoned = false;  // the owner stopped waiting for the open
  bool running = false;
  bool exit = false;
  bool ended = false;
  bool relaxed = false;
  size_t delivered = 0;  // frames at the output rate
  size_t deliveredAtStart = 0;
  Clock::time_point startedAt{};
  uint64_t bytesWritten = 0;
};

// Up to `count` samples, from the start again at the end when looping.
size_t ReadLooping(SoundFileReader& reader, bool loop, int16_t* out, size_t count) {
  size_t got = reader.Read(out, count);
  while (got < count && loop && !reader.ReadFailed() && reader.Rewind()) {
    const size_t more = reader.Read(out + got, count - got);
    if (more == 0)
      break;
    got += more;
  }
  return got;
}

// The source's thread: opens the file, then delivers every frame whose time
// has come, in small chunks, and sleeps a tick between rounds (a longer one
// while relaxed).
void Play(const std::shared_ptr<Player>& p) {
  SoundFileReader reader(p->rate);
  const bool ok = reader.Open(p->path);
  {
    std::lock_guard lock(p->lock);
    p->opened = true;
    p->openFailed = !ok;
    p->failure = reader.Failure();
    p->wake.notify_all();
    if (!ok || p->abandoned)
      return;
  }
  int16_t mono[kChunkFrames];
  int16_t frames[kChunkFrames * 2];
  std::unique_lock lock(p->lock);
  while (!p->exit) {
    if (!p->running || p->ended) {
      p->wake.wait(lock);
      continue;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - p->startedAt).count();
    const size_t due = p->deliveredAtStart + static_cast<size_t>(seconds * p->rate);
    if (p->delivered >= due) {
      p->wake.wait_for(lock, p->relaxed ? kRelaxedTick : kTick);
      continue;
    }
    const size_t wanted = std::min(due - p->delivered, kChunkFrames);
    // Decoding may wait on a slow source: not under the lock the owner needs.
    lock.unlock();
    const size_t got = ReadLooping(reader, p->loop, mono, wanted);
    lock.lock();
    if (p->exit)
      break;
    p->delivered += got;
    const int16_t* data = mono;
    if (p->channels == 2) {
      for (size_t i = 0; i < got; ++i)
        frames[2 * i] = frames[2 * i + 1] = mono[i];
      data = frames;
    }
    const size_t bytes = got * p->channels * sizeof(int16_t);
    if (bytes > 0)
      p->feed->Write(data, bytes);
    p->bytesWritten += bytes;
    if (got < wanted) {
      // The end: the recording is made up to whole stereo frames' worth of
      // bytes with silence, as a device delivers them, then reported.
      if (const size_t odd = p->bytesWritten % 4; odd != 0)
        p->feed->Write(nullptr, 4 - odd);
      p->ended = true;
      // A failed read is no end: the source is lost, with the reason.
      if (reader.ReadFailed()) {
        p->failure = reader.Failure();
        p->feed->Fail(MMSYSERR_ERROR);
      } else {
        p->feed->End();
      }
    }
  }
}

class SoundFileWaveIn final : public WaveInBackend {
 public:
  SoundFileWaveIn(std::string path, bool loop)
      : player_(std::make_shared<Player>(std::move(path), loop)) {}
  ~SoundFileWaveIn() override { Close(); }

  uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) override {
    player_->rate = static_cast<int>(format.nSamplesPerSec);
    player_->channels = format.nChannels;
    player_->feed = &feed;
    thread_ = std::thread([player = player_] { Play(player); });
    std::unique_lock lock(player_->lock);
    if (!player_->wake.wait_for(lock, kOpenTimeout, [this] { return player_->opened; })) {
      player_->abandoned = true;
      lock.unlock();
      thread_.detach();
      detail_ =
          player_->path + ": no answer within " + std::to_string(kOpenTimeout.count()) + " ms";
      return MMSYSERR_TIMEOUT;
    }
    if (player_->openFailed) {
      detail_ = player_->failure;
      lock.unlock();
      thread_.join();
      return MMSYSERR_NODRIVER;
    }
    return MMSYSERR_NOERROR;
  }

  uint32_t Start() override {
    {
      std::lock_guard lock(player_->lock);
      player_->running = true;
      player_->startedAt = Clock::now();
      player_->deliveredAtStart = player_->delivered;
    }
    player_->wake.notify_all();
    return MMSYSERR_NOERROR;
  }

  void SetRelaxedDelivery(bool relaxed) override {
    {
      std::lock_guard lock(player_->lock);
      player_->relaxed = relaxed;
    }
    player_->wake.notify_all();  // back to small pieces at once
  }

  uint32_t Stop() override {
    std::lock_guard lock(player_->lock);
    player_->running = false;
    return MMSYSERR_NOERROR;
  }

  void Close() override {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard lock(player_->lock);
      player_->exit = true;
    }
    player_->wake.notify_all();
    thread_.join();
  }

  std::string FailureDetail() const override {
    if (!detail_.empty())
      return detail_;
    std::lock_guard lock(player_->lock);
    return player_->failure;  // why reading failed while playing
  }

 private:
  std::shared_ptr<Player> player_;
  std::string detail_;
  std::thread thread_;
};

}  // namespace

WaveInSourceFactory SoundFileSource(std::string path, bool loop) {
  return [path, loop]() -> std::unique_ptr<WaveInBackend> {
    return std::make_unique<SoundFileWaveIn>(path, loop);
  };
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/SoundFileWaveIn.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/SoundFileReader.h"
#include "platform/wavein/PulsePlayback.h"
#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(5);
// While relaxed, what has come is delivered about four blocks of 2048 frames
// at a time: a wake-up every 180 ms instead of every 5.
constexpr auto kRelaxedTick = std::chrono::milliseconds(180);
// While heard, the server's queue (about 150 ms, PulsePlayback.cpp) is
// topped up this often; while relaxed less often, still well before it runs
// dry, so the sound never breaks while the window is hidden.
constexpr auto kPlayTick = std::chrono::milliseconds(10);
constexpr auto kRelaxedPlayTick = std::chrono::milliseconds(40);
// While relaxed and heard, the device gets what has been heard once this
// much of it has gathered: the same four blocks at a time.
constexpr double kRelaxedBatchSeconds = 0.18;
// The owner (the GUI thread) waits no longer for the open: a regular file
// opens in a few milliseconds; a FIFO or a device that sends nothing does
// not hold up the window. The reader gives up on such a source by itself
// within a second, so the thread left behind then ends.
constexpr auto kOpenTimeout = std::chrono::milliseconds(250);
constexpr size_t kChunkFrames = 1024;
// Decoded frames on their way: written to the server and not yet heard, or
// heard and not yet delivered. Room for the server's queue and the output's
// latency with the relaxed batch on top, about 1.5 s at 44.1 kHz.
constexpr size_t kRingFrames = size_t{1} << 16;

// What the source's thread and the owning thread share. The thread holds its
// own reference, so a thread left behind by an open that did not answer in
// time can finish on its own.
struct Player {
  Player(std::string path, bool loop, std::shared_ptr<const SoundFileOutput> output)
      : path(std::move(path)), loop(loop), output(std::move(output)) {}

  const std::string path;
  const bool loop;
  const std::shared_ptr<const SoundFileOutput> output;  // null: never heard
  int rate = 0;
  size_t channels = 1;
  WaveInFeed* feed = nullptr;
  // Its own locks come after `lock`.
  PulsePlayback playback;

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
  size_t delivered = 0;  // frames at the output rate, handed to the device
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

// The file's name without its folders, as volume controls show the stream.
std::string Title(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The source's thread. Decoded frames go round a ring: read_ counts the
// frames taken from the file, Player::delivered those handed to the device;
// the ring holds the ones between, written to the server and not yet heard,
// or heard and not yet delivered.
class Round {
 public:
  explicit Round(const std::shared_ptr<Player>& player)
      : p_(*player), reader_(player->rate), ring_(kRingFrames) {}

  // Opens the file and reports to the owner; false when the thread has
  // nothing more to do.
  bool Open() {
    const bool ok = reader_.Open(p_.path);
    std::lock_guard lock(p_.lock);
    p_.opened = true;
    p_.openFailed = !ok;
    p_.failure = reader_.Failure();
    p_.wake.notify_all();
    return ok && !p_.abandoned;
  }

  // Connects the playback when the file is to be heard. Without it the file
  // goes on by the clock, from now.
  void ConnectPlayback() {
    if (!p_.output)
      return;
    muted_ = p_.output->Muted();
    heard_ = p_.playback.Open(p_.rate, Title(p_.path));
    if (!heard_)
      Silently(p_.playback.Failure());
  }

  // Until the owner closes the source: fills the server's queue, hands the
  // frames heard (or due by the clock) to the device, sleeps a tick.
  void Run() {
    std::unique_lock lock(p_.lock);
    while (!p_.exit) {
      if (!p_.running || p_.ended) {
        p_.wake.wait(lock);
        continue;
      }
      if (heard_) {
        if (const std::string lost = p_.playback.Lost(); !lost.empty()) {
          heard_ = false;
          lock.unlock();
          Silently(lost);
          lock.lock();
          continue;
        }
      }
      if (heard_ && p_.output->Muted() != muted_)
        Remute();
      if (!Fill(lock))
        break;
      Deliver();
      if (fileDone_ && p_.delivered == read_) {
        End();
        continue;
      }
      p_.wake.wait_for(lock, heard_ ? (p_.relaxed ? kRelaxedPlayTick : kPlayTick)
                                    : (p_.relaxed ? kRelaxedTick : kTick));
    }
    lock.unlock();
    p_.playback.Close();
  }

 private:
  // From now on by the clock, after one line on standard error (none while
  // muted: nothing was to be heard).
  void Silently(const std::string& why) {
    if (!p_.output->Muted())
      std::fprintf(stderr, "zorvane: %s is not heard: %s\n", p_.path.c_str(), why.c_str());
    std::lock_guard lock(p_.lock);
    p_.startedAt = Clock::now();
    p_.deliveredAtStart = p_.delivered;
  }

  // Lock held. The frames due by the clock.
  size_t Due() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - p_.startedAt).count();
    return p_.deliveredAtStart + static_cast<size_t>(seconds * p_.rate);
  }

  // Lock held. Reads what the server's queue takes (or what is due by the
  // clock) into the ring, and plays it; false when the owner closed the
  // source meanwhile.
  bool Fill(std::unique_lock<std::mutex>& lock) {
    while (!fileDone_) {
      size_t wanted = kRingFrames - (read_ - p_.delivered);
      if (heard_) {
        wanted = std::min(wanted, p_.playback.WritableFrames());
      } else {
        const size_t due = Due();
        wanted = std::min(wanted, due > read_ ? due - read_ : 0);
      }
      wanted = std::min(wanted, kChunkFrames);
      if (wanted == 0)
        return true;
      // Decoding may wait on a slow source: not under the lock the owner needs.
      lock.unlock();
      const size_t got = ReadLooping(reader_, p_.loop, chunk_, wanted);
      lock.lock();
      if (p_.exit)
        return false;
      for (size_t i = 0; i < got; ++i)
        ring_[(read_ + i) % kRingFrames] = chunk_[i];
      read_ += got;
      if (heard_)
        p_.playback.Write(muted_ ? kSilence : chunk_, got);
      if (got < wanted) {
        fileDone_ = true;
        if (heard_)
          p_.playback.Trigger();  // the last piece plays, however short
      }
    }
    return true;
  }

  // Lock held. Muting or unmuting reaches what the server has queued and
  // not played yet: silence, or the sound from the ring, in its place.
  void Remute() {
    muted_ = !muted_;
    for (uint64_t at = p_.playback.HeardFrames(); at < read_;) {
      const size_t count = std::min<size_t>(read_ - at, kChunkFrames);
      for (size_t i = 0; i < count; ++i)
        chunk_[i] = ring_[(at + i) % kRingFrames];
      p_.playback.Rewrite(at, muted_ ? kSilence : chunk_, count);
      at += count;
    }
  }

  // Lock held. Hands the device the frames heard so far (or due), in the
  // device's channel layout; while relaxed only a batch at a time.
  void Deliver() {
    const size_t until = std::min(heard_ ? p_.playback.HeardFrames() : Due(), read_);
    if (until <= p_.delivered)
      return;
    const auto batch = static_cast<size_t>(kRelaxedBatchSeconds * p_.rate);
    if (heard_ && p_.relaxed && until - p_.delivered < batch && !(fileDone_ && until == read_))
      return;
    while (p_.delivered < until) {
      const size_t count = std::min(until - p_.delivered, kChunkFrames);
      const int16_t* data = frames_;
      for (size_t i = 0; i < count; ++i) {
        const int16_t sample = ring_[(p_.delivered + i) % kRingFrames];
        if (p_.channels == 2)
          frames_[2 * i] = frames_[2 * i + 1] = sample;
        else
          frames_[i] = sample;
      }
      const size_t bytes = count * p_.channels * sizeof(int16_t);
      p_.feed->Write(data, bytes);
      p_.bytesWritten += bytes;
      p_.delivered += count;
    }
  }

  // Lock held. The recording is made up to whole stereo frames' worth of
  // bytes with silence, as a device delivers them, then reported. A failed
  // read is no end: the source is lost, with the reason.
  void End() {
    if (const size_t odd = p_.bytesWritten % 4; odd != 0)
      p_.feed->Write(nullptr, 4 - odd);
    p_.ended = true;
    if (reader_.ReadFailed()) {
      p_.failure = reader_.Failure();
      p_.feed->Fail(MMSYSERR_ERROR);
    } else {
      p_.feed->End();
    }
  }

  static constexpr int16_t kSilence[kChunkFrames] = {};

  Player& p_;
  SoundFileReader reader_;
  std::vector<int16_t> ring_;
  int16_t chunk_[kChunkFrames] = {};
  int16_t frames_[kChunkFrames * 2] = {};
  size_t read_ = 0;
  bool fileDone_ = false;
  bool heard_ = false;  // through the server, else by the clock
  bool muted_ = false;  // silence goes to the server
};

void Play(const std::shared_ptr<Player>& p) {
  Round round(p);
  if (!round.Open())
    return;
  round.ConnectPlayback();
  round.Run();
}

class SoundFileWaveIn final : public WaveInBackend {
 public:
  SoundFileWaveIn(std::string path, bool loop, std::shared_ptr<const SoundFileOutput> output)
      : player_(std::make_shared<Player>(std::move(path), loop, std::move(output))) {}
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
      player_->playback.SetPaused(false);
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
    player_->playback.SetPaused(true);
    return MMSYSERR_NOERROR;
  }

  void Close() override {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard lock(player_->lock);
      player_->exit = true;
    }
    player_->playback.CancelOpen();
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

WaveInSourceFactory SoundFileSource(std::string path, bool loop,
                                    std::shared_ptr<const SoundFileOutput> output) {
  return [path, loop, output]() -> std::unique_ptr<WaveInBackend> {
    return std::make_unique<SoundFileWaveIn>(path, loop, output);
  };
}

}  // namespace zorvane

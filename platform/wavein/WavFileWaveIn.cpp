/*
 * Reads a whole WAV file into memory when opened and then hands its frames to the device's feed at
 * the rate the steady clock dictates. Open checks the file and starts the thread that runs Pace;
 * Start and Stop only flip running_ under lock_, and Close ends the thread and joins it. The
 * file's bytes, format and frame count are set before the thread exists and stay unchanged while
 * it runs, so Pace and Convert read them freely; the playing state and position are shared under
 * lock_.
 */
#include "platform/wavein/WavFileWaveIn.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wavein/WavFile.h"
#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(5);
constexpr size_t kChunkFrames = 256;
// Larger files are refused rather than read whole into memory.
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 31;

class WavFileWaveIn final : public WaveInBackend {
 public:
  explicit WavFileWaveIn(std::string path) : path_(std::move(path)) {}
  ~WavFileWaveIn() override { Close(); }

  uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) override {
    // Opened at the end so that tellg gives the size; the read below first seeks back to the
    // start.
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    if (!in)
      return Refuse(MMSYSERR_NODRIVER, "cannot read " + path_);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes)
      return Refuse(MMSYSERR_NODRIVER, path_ + " is too large");
    bytes_.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes_.data()), size))
      return Refuse(MMSYSERR_NODRIVER, "cannot read " + path_);

    const WavError error = ParseWav(bytes_.data(), bytes_.size(), info_);
    if (error == WavError::kUnsupportedFormat || error == WavError::kNotPcm)
      return Refuse(WAVERR_BADFORMAT, path_ + ": " + WavErrorText(error));
    if (error != WavError::kNone)
      return Refuse(MMSYSERR_INVALPARAM, path_ + ": " + WavErrorText(error));
    // Nothing here resamples, so a file at another rate would play at the wrong pitch and speed.
    if (info_.samplesPerSec != format.nSamplesPerSec)
      return Refuse(WAVERR_BADFORMAT, path_ + ": the file has " +
                                          std::to_string(info_.samplesPerSec) +
                                          " Hz, the recording needs " +
                                          std::to_string(format.nSamplesPerSec) + " Hz");
    outChannels_ = format.nChannels;
    totalFrames_ = info_.dataBytes / (info_.channels * 2u);
    feed_ = &feed;
    // Comes last because the thread uses the fields set above. It sleeps until Start sets
    // running_.
    thread_ = std::thread([this] { Pace(); });
    return MMSYSERR_NOERROR;
  }

  uint32_t Start() override {
    {
      std::lock_guard lock(lock_);
      running_ = true;
      // The time and the frame count are taken together as a new anchor, so time spent stopped
      // does not count. Stopped after 22050 frames and started ten seconds later, the file goes on
      // from frame 22050.
      startedAt_ = Clock::now();
      framesAtStart_ = delivered_;
    }
    wake_.notify_one();
    return MMSYSERR_NOERROR;
  }

  uint32_t Stop() override {
    // Pace holds this lock through a whole round of writes, so once Stop returns, nothing more is
    // written until the next Start.
    std::lock_guard lock(lock_);
    running_ = false;
    return MMSYSERR_NOERROR;
  }

  void Close() override {
    // True after a failed open or an earlier Close, which lets the destructor call Close again.
    if (!thread_.joinable())
      return;
    {
      // The lock is released before the join, since Pace needs it to wake up and see exit_.
      std::lock_guard lock(lock_);
      exit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  std::string FailureDetail() const override { return detail_; }

 private:
  uint32_t Refuse(uint32_t result, std::string why) {
    detail_ = std::move(why);
    return result;
  }

  // Frame i of the file in the requested channel count, into out.
  void Convert(size_t first, size_t frames, int16_t* out) const {
    const uint8_t* data = bytes_.data() + info_.dataOffset;
    for (size_t i = 0; i < frames; ++i) {
      const uint8_t* frame = data + (first + i) * info_.channels * 2u;
      const auto left = static_cast<int16_t>(frame[0] | (frame[1] << 8));
      const auto right =
          info_.channels == 2 ? static_cast<int16_t>(frame[2] | (frame[3] << 8)) : left;
      if (outChannels_ == 1) {
        // The sum is formed as an int and cannot overflow: 100 and -50 give 25. A mono file has
        // left equal to right and comes out unchanged.
        out[i] = static_cast<int16_t>((left + right) / 2);
      } else {
        out[2 * i] = left;
        out[2 * i + 1] = right;
      }
    }
  }

  // Delivers every frame whose time has come, in small chunks, and sleeps a
  // tick between rounds.
  void Pace() {
    int16_t chunk[kChunkFrames * 2];
    std::unique_lock lock(lock_);
    while (!exit_) {
      if (!running_ || delivered_ >= totalFrames_) {
        wake_.wait(lock);
        continue;
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - startedAt_).count();
      // Counted from the anchor, not from the last tick, so rounding does not add up: at 44100 Hz,
      // 5 ms gives 220 frames and 10 ms gives 441, not 440.
      size_t due = framesAtStart_ + static_cast<size_t>(seconds * info_.samplesPerSec);
      if (due > totalFrames_)
        due = totalFrames_;
      while (delivered_ < due) {
        // After a late wake-up the backlog goes out in pieces that fit chunk: 600 frames become
        // 256, 256 and 88.
        const size_t frames = std::min(due - delivered_, kChunkFrames);
        Convert(delivered_, frames, chunk);
        delivered_ += frames;
        feed_->Write(chunk, frames * outChannels_ * 2u);
      }
      // The wait releases lock_, which is when Start, Stop and Close get their turn.
      wake_.wait_for(lock, kTick);
    }
  }

  const std::string path_;
  std::string detail_;
  std::vector<uint8_t> bytes_;
  WavInfo info_;
  size_t outChannels_ = 1;
  size_t totalFrames_ = 0;
  WaveInFeed* feed_ = nullptr;

  std::mutex lock_;  // taken before the device's lock
  std::condition_variable wake_;
  bool running_ = false;
  bool exit_ = false;
  size_t delivered_ = 0;
  size_t framesAtStart_ = 0;
  Clock::time_point startedAt_{};
  std::thread thread_;
};

}  // namespace

// The file is not touched until Open, so a bad path shows up there and not here. Each call of the
// factory makes a separate backend with its own position.
WaveInSourceFactory WavFileSource(std::string path) {
  return
      [path]() -> std::unique_ptr<WaveInBackend> { return std::make_unique<WavFileWaveIn>(path); };
}

}  // namespace zorvane

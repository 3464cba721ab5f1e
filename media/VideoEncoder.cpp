// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/VideoEncoder.h"

#include <chrono>
#include <cstring>
#include <optional>

#include "media/PictureTrack.h"
#include "media/SharedSoundFile.h"
#include "media/SoundTrack.h"
#include "media/VideoMuxer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace zorvane {

namespace {

// Frames pass from the caller's thread to an encoder thread through a bounded queue, and from
// there into the tracks and the muxer. PushFrame fills a buffer and queues it; Run encodes it and
// hands the buffer back for reuse. One mutex guards the queue, the spare buffers, the failure text
// and the timings, and one condition variable signals both room and work. The output itself has no
// lock: the constructor opens it before the thread starts, and Finish closes it after the join.
double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// ---------------------------------------------------------------------------
// The file with its tracks. Encoder thread only, after the constructor.

struct VideoEncoder::Output {
  // Declared in this order so they are freed in the reverse: the tracks
  // before the container they write into.
  std::unique_ptr<VideoMuxer> muxer;
  std::unique_ptr<PictureTrack> picture;
  std::unique_ptr<SoundTrack> sound;
  int fps = 0;
  // Whole seconds of video already ended as pieces; EncodePicture derives the next boundary from
  // it.
  int64_t piecesWritten = 0;

  void Open(const Settings& settings) {
    const int width = settings.width, height = settings.height;
    fps = settings.fps;
    // 4:2:0 pictures come in pairs of rows and columns. Said here, before any
    // encoder is opened: libx264 keeps the parameters of an open it refuses.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
      throw VideoError("the size " + std::to_string(width) + "x" + std::to_string(height) +
                       " must have an even width and height");
    if (fps <= 0)
      throw VideoError("the frame rate " + std::to_string(fps) + " is not positive");
    const std::optional<VideoContainer> container = ContainerForPath(settings.path);
    if (!container)
      throw VideoError("'" + settings.path + "' does not end in .mp4, .mkv or .webm");
    if (const std::string missing = MissingEncoders(*container); !missing.empty())
      throw VideoError(missing);
    muxer = std::make_unique<VideoMuxer>(settings.path, *container);
    picture = std::make_unique<PictureTrack>(*muxer, *container, width, height, fps);
    std::shared_ptr<SharedSoundFile> recording = settings.sound;
    if (!recording && !settings.soundPath.empty()) {
      // Read here alone: its mono samples are not wanted.
      recording = std::make_shared<SharedSoundFile>(SoundFileReader::kDefaultRate, false);
      if (!recording->Open(settings.soundPath))
        throw VideoError("cannot read the sound of '" + settings.soundPath +
                         "': " + recording->Failure());
    }
    if (recording)
      sound = std::make_unique<SoundTrack>(*muxer, *container, std::move(recording));
    // Writes the header, so it has to follow both tracks, whose streams must be in the container
    // by then.
    muxer->Start();
  }

  void EncodeSoundUntil(double seconds, bool last) {
    if (sound)
      sound->EncodeUntil(seconds, last);
  }

  void EncodePicture(const uint8_t* pixels, int64_t index) {
    picture->Encode(pixels, index);
    // A piece a second, so a render killed at any moment loses at most that.
    if (index + 1 >= (piecesWritten + 1) * fps) {
      // At 30 fps the first piece ends after index 29 (30 >= 1 * 30) and the second after index
      // 59.
      muxer->EndPiece();
      ++piecesWritten;
    }
  }

  void KeepPlayablePart() {
    if (muxer)
      muxer->KeepPlayablePart();
  }

  // The muxer goes last because its Finish closes the file. The sound stops where the pictures do:
  // 45 frames at 30 fps end it at 1.5 s.
  void Close(int64_t frames) {
    picture->Finish();
    EncodeSoundUntil(static_cast<double>(frames) / fps, true);
    muxer->Finish();
  }
};

// ---------------------------------------------------------------------------

VideoEncoder::VideoEncoder(const Settings& settings)
    : settings_(settings), output_(std::make_unique<Output>()) {
  // Failures reach the caller as VideoError; FFmpeg's own chatter stays out
  // of the terminal.
  av_log_set_level(AV_LOG_ERROR);
  // Runs on the caller's thread before the encoder thread exists, so a throw here leaves no thread
  // to join.
  output_->Open(settings);
  thread_ = std::thread([this] { Run(); });
}

VideoEncoder::~VideoEncoder() {
  try {
    Finish();
  } catch (const VideoError&) {
  }
}

// A new buffer is made only when none is spare. With six frames queued, one being encoded and one
// being filled, at most eight exist.
std::vector<uint8_t> VideoEncoder::TakeBuffer() {
  std::lock_guard hold(lock_);
  if (spare_.empty())
    return std::vector<uint8_t>(static_cast<size_t>(settings_.width) * settings_.height * 4);
  std::vector<uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

// The rows are copied before the lock is taken, so the encoder thread is not held up by the copy.
// They end up tightly packed, whatever the stride.
void VideoEncoder::PushFrame(const uint8_t* topRow, int stride) {
  std::vector<uint8_t> buffer = TakeBuffer();
  const size_t rowBytes = static_cast<size_t>(settings_.width) * 4;
  for (int y = 0; y < settings_.height; ++y)
    std::memcpy(buffer.data() + static_cast<size_t>(y) * rowBytes,
                topRow + static_cast<ptrdiff_t>(y) * stride, rowBytes);
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock hold(lock_);
  changed_.wait(
      hold, [this] { return static_cast<int>(queue_.size()) < kQueueFrames || !failure_.empty(); });
  queueWaitSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
  // A failure also ends the wait, and is tested before queueing because Run has returned and would
  // never take the frame.
  if (!failure_.empty())
    throw VideoError(failure_);
  queue_.push_back(std::move(buffer));
  ++framesPushed_;
  changed_.notify_all();
}

void VideoEncoder::Run() {
  int64_t index = 0;
  for (;;) {
    std::vector<uint8_t> frame;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [this] { return !queue_.empty() || closing_; });
      // Closing alone does not end the loop: frames queued before Finish are still encoded.
      if (queue_.empty())
        break;
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      // Sound goes first, so when EncodePicture ends a piece, the sound up to that moment has
      // already been handed over.
      output_->EncodeSoundUntil(static_cast<double>(index + 1) / settings_.fps, false);
      output_->EncodePicture(frame.data(), index);
    } catch (const VideoError& error) {
      // The file is cut back before the failure is published and the thread ends.
      output_->KeepPlayablePart();
      std::lock_guard hold(lock_);
      failure_ = error.what();
      queue_.clear();
      changed_.notify_all();
      return;
    }
    ++index;
    std::lock_guard hold(lock_);
    encodeSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
    spare_.push_back(std::move(frame));
    changed_.notify_all();
  }
}

void VideoEncoder::Finish() {
  if (finished_)
    return;
  // Set before anything can throw, so the destructor's call does nothing after a Finish that
  // failed.
  finished_ = true;
  {
    std::lock_guard hold(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable())
    thread_.join();
  std::string failure;
  {
    std::lock_guard hold(lock_);
    failure = failure_;
  }
  // Run has already closed and cut back the file, so Close must not be reached.
  if (!failure.empty())
    throw VideoError(failure);
  const auto start = std::chrono::steady_clock::now();
  try {
    output_->Close(framesPushed_);
  } catch (const VideoError&) {
    output_->KeepPlayablePart();
    throw;
  }
  std::lock_guard hold(lock_);
  encodeSeconds_ += Seconds(std::chrono::steady_clock::now() - start);
}

VideoEncoder::Timings VideoEncoder::GetTimings() const {
  std::lock_guard hold(lock_);
  return {encodeSeconds_, queueWaitSeconds_};
}

}  // namespace zorvane

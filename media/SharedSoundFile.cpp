// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SharedSoundFile.h"

#include <algorithm>

namespace zorvane {

namespace {

// Mono samples decoded at a time when the sound track is ahead.
constexpr size_t kDecodeSamples = 4096;

// Moves up to `count` values from the front of `from` to `to`.
template <typename T>
size_t Take(std::deque<T>& from, T* to, size_t count) {
  const size_t n = std::min(count, from.size());
  std::copy_n(from.begin(), n, to);
  from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

}  // namespace

SharedSoundFile::SharedSoundFile(int monoRate, bool monoRead)
    : monoRead_(monoRead), reader_(monoRate), scratch_(kDecodeSamples) {
  // Runs inside reader_.Read and reader_.Open, so the caller already holds the lock; locking again
  // here would deadlock.
  reader_.SetFrameSink([this](const float* frames, size_t count, int channels) {
    framesDecoded_.insert(framesDecoded_.end(), frames,
                          frames + count * static_cast<size_t>(channels));
  });
}

bool SharedSoundFile::Open(const std::string& path) {
  std::lock_guard hold(lock_);
  // Emptied before reader_.Open, which already decodes the first chunk and sends its frames to the
  // sink. Clearing afterwards would lose the start of the sound track.
  mono_.clear();
  framesDecoded_.clear();
  ended_ = false;
  rate_ = channels_ = 0;
  frames_ = 0;
  stream_ = false;
  if (!reader_.Open(path))
    return false;
  rate_ = reader_.FileRate();
  channels_ = reader_.FileChannels();
  frames_ = reader_.FileFrames();
  stream_ = reader_.IsStream();
  return true;
}

bool SharedSoundFile::DecodeMore() {
  if (ended_)
    return false;
  // The frames reach framesDecoded_ through the sink during this call; only the mono samples come
  // back here.
  const size_t n = reader_.Read(scratch_.data(), scratch_.size());
  if (monoRead_)
    mono_.insert(mono_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
  // The reader gives fewer samples than asked only when the sound is over or failed.
  ended_ = n < scratch_.size();
  return n > 0;
}

size_t SharedSoundFile::ReadMono(int16_t* out, size_t count) {
  std::lock_guard hold(lock_);
  // Queued samples are older than the reader's position, so they go first. For 1000 samples with
  // 300 queued, the other 700 are decoded straight into `out`.
  size_t done = Take(mono_, out, count);
  if (done < count && !ended_) {
    const size_t n = reader_.Read(out + done, count - done);
    ended_ = n < count - done;
    done += n;
  }
  return done;
}

size_t SharedSoundFile::ReadFrames(float* out, size_t count) {
  std::lock_guard hold(lock_);
  const auto channels = static_cast<size_t>(channels_);
  // Nothing is open; this also keeps the division below from dividing by zero.
  if (channels == 0)
    return 0;
  // Counts floats, not frames: 512 stereo frames need 1024 values.
  while (framesDecoded_.size() < count * channels && DecodeMore()) {
  }
  const size_t frames = std::min(count, framesDecoded_.size() / channels);
  Take(framesDecoded_, out, frames * channels);
  return frames;
}

std::string SharedSoundFile::Failure() const {
  std::lock_guard hold(lock_);
  return reader_.Failure();
}

bool SharedSoundFile::ReadFailed() const {
  std::lock_guard hold(lock_);
  // ReadFrames may hit the failure while good mono samples still wait, so it is held back until
  // those are read.
  return reader_.ReadFailed() && (!monoRead_ || mono_.empty());
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One recording decoded once for two readers on two threads, as the render
// to a video reads it: the spectrum's mono samples at the rate asked for
// (SoundFileReader::Read) and the sound track's frames, the file's own
// channels at its own rate (SoundFileReader::SetFrameSink). The file is
// opened once, through SoundFileReader (so a FIFO or standard input, which
// can be read only once, serves both, with the reader's deadline).
//
// Whichever reader is ahead decodes; what that decodes for the other waits
// in memory until the other reads it. So the memory held is what lies
// between the two readers: in the render the sound of the frames queued
// for the encoder, a fraction of a second. A reader that never reads would
// let the other's decoding pile up: the mono side can be left out at
// construction when nobody reads it.
//
// Threads: Open on one thread before the readers start; then ReadMono on
// one thread and ReadFrames on another (or the same), each call under the
// object's lock. The rest from any thread once open.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "media/SoundFileReader.h"

namespace zorvane {

class SharedSoundFile {
 public:
  // `monoRead`: whether ReadMono is called at all; without it the mono
  // samples decoded for ReadFrames are dropped.
  explicit SharedSoundFile(int monoRate = SoundFileReader::kDefaultRate, bool monoRead = true);
  SharedSoundFile(const SharedSoundFile&) = delete;
  SharedSoundFile& operator=(const SharedSoundFile&) = delete;

  // As SoundFileReader::Open; on failure false, and Failure() says why.
  bool Open(const std::string& path);

  // What the file holds, as its header says (SoundFileReader).
  int FileRate() const { return rate_; }
  int FileChannels() const { return channels_; }
  int64_t FileFrames() const { return frames_; }
  bool IsStream() const { return stream_; }

  // Up to `count` mono samples at the mono rate, as SoundFileReader::Read:
  // fewer only at the end of the sound.
  size_t ReadMono(int16_t* out, size_t count);
  // Up to `count` frames of FileChannels() floats each, interleaved, at
  // FileRate(): fewer only at the end of the sound.
  size_t ReadFrames(float* out, size_t count);

  // As SoundFileReader::Failure, ReadFailed: why opening failed, or why the
  // sound ended before its end. A failed read shows here once the mono
  // samples before it are read, as a reader of its own would see it.
  std::string Failure() const;
  bool ReadFailed() const;

 private:
  // Decodes more (both sides); false at the end. Lock held.
  bool DecodeMore();

  const bool monoRead_;
  int rate_ = 0, channels_ = 0;
  int64_t frames_ = 0;
  bool stream_ = false;

  mutable std::mutex lock_;
  SoundFileReader reader_;
  std::deque<int16_t> mono_;         // decoded for ReadMono by ReadFrames
  std::deque<float> framesDecoded_;  // decoded for ReadFrames by ReadMono
  std::vector<int16_t> scratch_;
  bool ended_ = false;  // the reader has given its last sample
};

}  // namespace zorvane

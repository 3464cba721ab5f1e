// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A video file's sound: the recording's frames (SharedSoundFile's, the
// file's own channels at its own rate) resampled by libswresample to the
// sound encoder's rate and format, mono staying mono and anything more
// mixed to stereo, and encoded (AAC or Opus, as the container holds) into
// the muxer's sound stream. The encoder takes the file's rate where it can
// (AAC does 44.1 and 48 kHz), else 48 kHz.
//
// Threads: one thread at a time (the encoder's), with its muxer; the sound
// is read through SharedSoundFile::ReadFrames.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/AvHandles.h"
#include "media/VideoContainer.h"

struct AVStream;

namespace zorvane {

class SharedSoundFile;
class VideoMuxer;

class SoundTrack {
 public:
  // Opens the encoder and adds its stream to `muxer`, which must outlive
  // the track. `sound` is open. Throws VideoError.
  SoundTrack(VideoMuxer& muxer, VideoContainer container, std::shared_ptr<SharedSoundFile> sound);
  ~SoundTrack();
  SoundTrack(const SoundTrack&) = delete;
  SoundTrack& operator=(const SoundTrack&) = delete;

  // Encodes the sound up to `seconds` from the start, or to the end of the
  // recording when that comes first. With `last` the recording's last
  // samples, less than one encoder frame, go in as the final frame and the
  // encoder is flushed; nothing is encoded after that.
  void EncodeUntil(double seconds, bool last);

 private:
  // Decodes and resamples more of the recording into the FIFO; false at
  // its end.
  bool Refill();

  VideoMuxer& muxer_;
  const std::shared_ptr<SharedSoundFile> sound_;
  const int channels_;  // the recording's
  AvPtr<AVCodecContext> codec_;
  AVStream* stream_ = nullptr;
  AvPtr<SwrContext> resampler_;
  AvPtr<AVAudioFifo> fifo_;
  AvPtr<AVFrame> frame_;
  std::vector<float> readBuffer_;
  int64_t written_ = 0;  // samples at the encoder's rate sent so far
  bool soundEnded_ = false;
  bool flushed_ = false;
};

}  // namespace zorvane

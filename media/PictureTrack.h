// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A video file's picture: frames of RGBA pixels converted to YUV 4:2:0 by
// libswscale and encoded (H.264 or VP9, as the container holds) into the
// muxer's video stream, one frame per 1 / fps seconds.
//
// Threads: one thread at a time (the encoder's), with its muxer.

#include <cstdint>

#include "media/AvHandles.h"
#include "media/VideoContainer.h"

struct AVStream;

namespace zorvane {

class VideoMuxer;

class PictureTrack {
 public:
  // Opens the encoder and adds its stream to `muxer`, which must outlive
  // the track. `width` and `height` even, `fps` positive. Throws VideoError.
  PictureTrack(VideoMuxer& muxer, VideoContainer container, int width, int height, int fps);
  ~PictureTrack();
  PictureTrack(const PictureTrack&) = delete;
  PictureTrack& operator=(const PictureTrack&) = delete;

  // Frame `index` from width x height pixels, 4 bytes each in R, G, B, A
  // order, top row first.
  void Encode(const uint8_t* pixels, int64_t index);
  // What the encoder still holds.
  void Finish();

 private:
  VideoMuxer& muxer_;
  const int width_, height_;
  AvPtr<AVCodecContext> codec_;
  AVStream* stream_ = nullptr;
  AvPtr<SwsContext> scaler_;
  AvPtr<AVFrame> picture_;
};

}  // namespace zorvane

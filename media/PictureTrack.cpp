// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PictureTrack.h"

#include <string>

#include "media/VideoError.h"
#include "media/VideoMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

namespace zorvane {

// Sets up the chain each frame passes through: RGBA pixels, the scaler, one reused YUV picture,
// the encoder, the muxer's stream. The constructor opens the encoder before adding its stream, so
// the muxer gets a configured context. Encode then runs once per frame, and Finish comes last to
// drain the encoder.
PictureTrack::PictureTrack(VideoMuxer& muxer, VideoContainer container, int width, int height,
                           int fps)
    : muxer_(muxer), width_(width), height_(height) {
  const ContainerCodecs codecs = CodecsFor(container);
  const AVCodec* codec = avcodec_find_encoder_by_name(codecs.video);
  codec_.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *codec_;
  c.width = width;
  c.height = height;
  // One tick is one frame, so a frame's index serves as its timestamp: at 30 fps, index 45 is 1.5
  // s.
  c.time_base = AVRational{1, fps};
  c.framerate = AVRational{fps, 1};
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.gop_size = fps * 2;
  // These tags match libswscale's default RGB conversion, BT.601 in limited range; other tags
  // would shift the colours on playback.
  c.color_range = AVCOL_RANGE_MPEG;
  c.colorspace = AVCOL_SPC_SMPTE170M;
  c.color_primaries = AVCOL_PRI_SMPTE170M;
  c.color_trc = AVCOL_TRC_SMPTE170M;
  AVDictionary* options = nullptr;
  if (container == VideoContainer::WebM) {
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "row-mt", "1", 0);
    av_dict_set(&options, "crf", "24", 0);
    // For VP9, crf means constant quality only with a bit rate of 0; otherwise the rate acts as a
    // cap.
    c.bit_rate = 0;
  } else {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "20", 0);
  }
  // Must be set before avcodec_open2, which is when the encoder writes its headers.
  if (muxer_.WantsGlobalHeader())
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(&c, codec, &options);
  // Freed before the check, since CheckAv may throw.
  av_dict_free(&options);
  CheckAv(opened, std::string("cannot open the ") + codecs.videoName + " encoder");
  stream_ = muxer_.AddStream(&c, "video stream");

  scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_)
    throw VideoError("cannot convert the frames to YUV 4:2:0");
  picture_.reset(av_frame_alloc());
  picture_->format = c.pix_fmt;
  picture_->width = width;
  picture_->height = height;
  CheckAv(av_frame_get_buffer(picture_.get(), 0), "frame buffer");
}

PictureTrack::~PictureTrack() = default;

void PictureTrack::Encode(const uint8_t* pixels, int64_t index) {
  // The encoder may still hold a reference to the last picture; this gives it a fresh buffer then,
  // so that frame is not overwritten.
  CheckAv(av_frame_make_writable(picture_.get()), "frame buffer");
  const uint8_t* planes[1] = {pixels};
  const int strides[1] = {width_ * 4};
  sws_scale(scaler_.get(), planes, strides, 0, height_, picture_->data, picture_->linesize);
  picture_->pts = index;
  muxer_.Write(codec_.get(), stream_, picture_.get());
}

void PictureTrack::Finish() {
  // A null frame tells the encoder to drain; it takes no more frames afterwards.
  muxer_.Write(codec_.get(), stream_, nullptr);
}

}  // namespace zorvane

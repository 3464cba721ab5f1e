// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: a video file read back through libavformat and libavcodec,
// as a player reads it: its container, its streams' codecs, every video
// frame decoded (and the chosen ones converted to RGB pictures), the sound
// stream's decoded length. Any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <set>
#include <string>
#include <vector>

namespace zorvane::test {

// Holds what one pass over a video file yields, as ReadVideoFile fills it in. The container is
// opened and probed first, then a decoder is set up for the best video and the best sound stream.
// Each packet goes to its stream's decoder, and a shared lambda takes out the finished frames,
// counting and timing the video and summing the sound. When opening or probing fails, `opened`
// stays false and `error` says why.
struct VideoFileContents {
  bool opened = false;
  std::string error;
  std::string container;  // libavformat's name, as "mov,mp4,m4a,3gp,3g2,mj2"
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  double fps = 0.0;
  double durationSeconds = 0.0;   // the container's
  int64_t videoFrames = 0;        // decoded
  // Stays -1 when the first decoded frame has no timestamp, even if later frames set
  // lastFrameSeconds.
  double firstFrameSeconds = -1;  // presentation times of the first and last video frames
  double lastFrameSeconds = -1;
  double soundSeconds = 0.0;  // decoded samples / rate
  int soundChannels = 0;
  std::vector<QImage> pictures;  // the frames asked for, in the order asked
};

// Reads the whole file; `wanted` are indices of video frames to keep as
// pictures (in display order).
inline VideoFileContents ReadVideoFile(const std::string& path, std::set<int64_t> wanted = {}) {
  VideoFileContents out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    out.error = "libavformat cannot open it";
    return out;
  }
  if (avformat_find_stream_info(format, nullptr) < 0) {
    out.error = "no stream information";
    avformat_close_input(&format);
    return out;
  }
  out.opened = true;
  out.container = format->iformat->name;
  // libavformat counts in microseconds here, so 2500000 becomes 2.5; an unknown duration is
  // negative and becomes 0.
  out.durationSeconds = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0.0;
  const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  // From here on k = 0 is video and k = 1 is sound, in both arrays and in drain; a negative index
  // means there is no such stream.
  const int indices[2] = {videoIndex, audioIndex};
  for (int k = 0; k < 2; ++k) {
    if (indices[k] < 0)
      continue;
    const AVCodecParameters* parameters = format->streams[indices[k]]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    (k == 0 ? out.videoCodec : out.audioCodec) = avcodec_get_name(parameters->codec_id);
    // The codec's name is already recorded by now; the decoder stays null, and the null checks
    // below skip this stream's packets.
    if (codec == nullptr)
      continue;
    decoders[k] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[k], parameters);
    avcodec_open2(decoders[k], codec, nullptr);
  }
  if (videoIndex >= 0) {
    const AVStream* stream = format->streams[videoIndex];
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.fps = av_q2d(stream->avg_frame_rate);
  }
  std::vector<std::pair<int64_t, QImage>> kept;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  auto drain = [&](int k) {
    // One packet may yield no frame or several, so this runs until the decoder wants more input or
    // has ended.
    while (avcodec_receive_frame(decoders[k], frame) == 0) {
      if (k == 1) {
        // nb_samples counts per channel, so stereo is not counted twice: 1024 samples at 48000 Hz
        // add about 0.0213 s.
        out.soundSeconds += double(frame->nb_samples) / frame->sample_rate;
        out.soundChannels = frame->ch_layout.nb_channels;
        continue;
      }
      const AVStream* stream = format->streams[videoIndex];
      if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        // Timestamps count in the stream's time base: 45 at 1/30 is 1.5 s.
        out.lastFrameSeconds = frame->best_effort_timestamp * av_q2d(stream->time_base);
        if (out.videoFrames == 0)
          out.firstFrameSeconds = out.lastFrameSeconds;
      }
      if (wanted.count(out.videoFrames) != 0) {
        // The scaler is reused while size and pixel format stay the same, and replaced when a
        // frame changes them.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                      AVPixelFormat(frame->format), frame->width, frame->height,
                                      AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        QImage picture(frame->width, frame->height, QImage::Format_RGB32);
        uint8_t* planes[1] = {picture.bits()};
        const int strides[1] = {int(picture.bytesPerLine())};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        kept.emplace_back(out.videoFrames, picture);
      }
      // Counted after the check against `wanted`, so the first frame has index 0.
      ++out.videoFrames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    for (int k = 0; k < 2; ++k)
      if (decoders[k] != nullptr && packet->stream_index == indices[k]) {
        avcodec_send_packet(decoders[k], packet);
        drain(k);
      }
    av_packet_unref(packet);
  }
  for (int k = 0; k < 2; ++k)
    if (decoders[k] != nullptr) {
      // A null packet flushes the decoder: frames it held back for reordering come out now, and
      // would otherwise be missing from the count.
      avcodec_send_packet(decoders[k], nullptr);
      drain(k);
      avcodec_free_context(&decoders[k]);
    }
  // A std::set runs in ascending order without duplicates: {7, 2, 2} gives picture 2, then 7. An
  // index past the last frame adds nothing.
  for (int64_t index : wanted)
    for (auto& [at, picture] : kept)
      if (at == index)
        out.pictures.push_back(picture);
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

}  // namespace zorvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/VideoMuxer.h"

#include <unistd.h>

#include "media/VideoError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zorvane {

VideoMuxer::VideoMuxer(const std::string& path, VideoContainer container)
    : path_(path), container_(container) {
  const ContainerCodecs codecs = CodecsFor(container);
  CheckAv(avformat_alloc_output_context2(&format_, nullptr, codecs.format, path.c_str()),
          "cannot make a " + std::string(codecs.format) + " file");
  packet_ = av_packet_alloc();
}

VideoMuxer::~VideoMuxer() {
  av_packet_free(&packet_);
  if (format_ != nullptr) {
    if (format_->pb != nullptr)
      avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

bool VideoMuxer::WantsGlobalHeader() const {
  return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

AVStream* VideoMuxer::AddStream(const AVCodecContext* codec, const std::string& what) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  stream->time_base = codec->time_base;
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
    stream->avg_frame_rate = codec->framerate;
  CheckAv(avcodec_parameters_from_context(stream->codecpar, codec), what);
  return stream;
}

void VideoMuxer::Start() {
  CheckAv(avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE), "cannot write '" + path_ + "'");
  // MP4: a fragment per piece, each with its own index, instead of one
  // index at the end that a killed render never writes (and that grows in
  // memory with the video's length); the header goes out with the first
  // fragment, when the encoders' start delays are known for its edit
  // lists. Matroska closes a cluster at each piece.
  AVDictionary* muxing = nullptr;
  if (container_ == VideoContainer::Mp4)
    av_dict_set(&muxing, "movflags", "delay_moov+default_base_moof+frag_custom", 0);
  const int header = avformat_write_header(format_, &muxing);
  av_dict_free(&muxing);
  CheckAv(header, "cannot write the header of '" + path_ + "'");
  FlushPiece(false);
  headerBytes_ = playableBytes_;
}

void VideoMuxer::Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  CheckAv(avcodec_send_frame(codec, frame), "encoding");
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
      return;
    CheckAv(got, "encoding");
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    CheckAv(av_interleaved_write_frame(format_, packet_), "writing");
  }
}

void VideoMuxer::EndPiece() {
  FlushPiece(true);
}

void VideoMuxer::FlushPiece(bool endPiece) {
  if (endPiece)
    CheckAv(av_write_frame(format_, nullptr), "writing");
  avio_flush(format_->pb);
  CheckAv(format_->pb->error, "writing '" + path_ + "'");
  playableBytes_ = avio_tell(format_->pb);
}

void VideoMuxer::Finish() {
  CheckAv(av_write_trailer(format_), "writing the index");
  CheckAv(avio_closep(&format_->pb), "closing the file");
}

void VideoMuxer::KeepPlayablePart() {
  if (format_ == nullptr || format_->pb == nullptr)
    return;
  avio_closep(&format_->pb);
  if (playableBytes_ > headerBytes_)
    (void)!::truncate(path_.c_str(), static_cast<off_t>(playableBytes_));
  else
    ::unlink(path_.c_str());
}

}  // namespace zorvane

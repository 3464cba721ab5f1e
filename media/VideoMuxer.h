// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The container of a video file (libavformat): its streams, the encoders'
// packets interleaved into it, and the file written in pieces (MP4
// fragments, each with its own index; Matroska and WebM clusters), each put
// in the file whole, so the file plays up to its last whole piece whenever
// writing stops. A write that fails (a full disk) can cut the file back to
// that piece (KeepPlayablePart).
//
// Made by VideoEncoder with its tracks (PictureTrack.h, SoundTrack.h): the
// streams are added, then Start writes the header; Write, EndPiece and
// Finish follow. Throws VideoError with one line saying what failed.
//
// Threads: one thread at a time (the encoder's).

#include <cstdint>
#include <string>

#include "media/VideoContainer.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace zorvane {

class VideoMuxer {
 public:
  // A container for `path` (nothing written yet).
  VideoMuxer(const std::string& path, VideoContainer container);
  ~VideoMuxer();
  VideoMuxer(const VideoMuxer&) = delete;
  VideoMuxer& operator=(const VideoMuxer&) = delete;

  // Whether the container wants the codecs' headers once, outside the
  // packets (AV_CODEC_FLAG_GLOBAL_HEADER), said before a codec opens.
  bool WantsGlobalHeader() const;
  // A stream for the open encoder `codec`, in its time base; `what` names
  // it in a failure ("video stream").
  AVStream* AddStream(const AVCodecContext* codec, const std::string& what);

  // Opens the file and writes the header, once every stream is added.
  void Start();
  // Sends `frame` (null: the end) to `codec` and writes the packets that
  // come out into `stream`, interleaved with the other streams.
  void Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  // Ends the piece being written and puts it in the file, which then plays
  // up to here.
  void EndPiece();
  // Writes the rest and the index, and closes the file.
  void Finish();
  // After a failure while writing: the file cut back to its last whole
  // piece, or removed when it holds none.
  void KeepPlayablePart();

 private:
  void FlushPiece(bool endPiece);

  const std::string path_;
  const VideoContainer container_;
  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Where the header ends and where the last whole piece does.
  int64_t headerBytes_ = 0, playableBytes_ = 0;
};

}  // namespace zorvane

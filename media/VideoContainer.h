// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The video files the render writes: the container an output's ending names
// and the codecs it holds. .mp4 and .mkv hold H.264 (libx264) with AAC,
// .webm holds VP9 (libvpx) with Opus (libopus). Any thread.

#include <optional>
#include <string>

namespace zorvane {

enum class VideoContainer { Mp4, Matroska, WebM };

// The container an output path's ending names (.mp4, .mkv, .webm, in any
// case), or none.
std::optional<VideoContainer> ContainerForPath(const std::string& path);
// What this machine's libavcodec lacks to write the container, as one line
// ("this FFmpeg has no VP9 encoder (libvpx-vp9)"), or empty.
std::string MissingEncoders(VideoContainer container);
// "H.264 + AAC in MP4" and the like.
std::string DescribeContainer(VideoContainer container);

// FFmpeg's names for a container and its codecs, and the codecs' own names.
struct ContainerCodecs {
  const char* format;  // libavformat's name
  const char* video;   // encoder names
  const char* videoName;
  const char* audio;
  const char* audioName;
};
ContainerCodecs CodecsFor(VideoContainer container);

}  // namespace zorvane

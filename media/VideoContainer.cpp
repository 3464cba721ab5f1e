// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/VideoContainer.h"

#include <cctype>
#include <filesystem>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zorvane {

namespace {

// Ties each container to the FFmpeg names and display names it needs, with CodecsFor as the one
// table the availability check and the description both draw on. A path selects its container by
// its ending, lowercased first so that case does not matter.
std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

ContainerCodecs CodecsFor(VideoContainer container) {
  switch (container) {
    case VideoContainer::Mp4:
      // Each encoder comes as a pair: the name FFmpeg looks it up by, then the one shown in
      // messages.
      return {"mp4", "libx264", "H.264", "aac", "AAC"};
    case VideoContainer::Matroska:
      return {"matroska", "libx264", "H.264", "aac", "AAC"};
    case VideoContainer::WebM:
      break;
  }
  return {"webm", "libvpx-vp9", "VP9", "libopus", "Opus"};
}

std::optional<VideoContainer> ContainerForPath(const std::string& path) {
  // Only the last ending counts: "talk.webm.MKV" gives ".mkv", and a file named just ".mp4" has
  // none.
  const std::string ending = Lower(std::filesystem::path(path).extension().string());
  if (ending == ".mp4")
    return VideoContainer::Mp4;
  if (ending == ".mkv")
    return VideoContainer::Matroska;
  if (ending == ".webm")
    return VideoContainer::WebM;
  return std::nullopt;
}

std::string MissingEncoders(VideoContainer container) {
  const ContainerCodecs codecs = CodecsFor(container);
  // Video is checked first, so when both encoders are missing only that one is reported.
  for (auto [name, what] :
       {std::pair{codecs.video, codecs.videoName}, std::pair{codecs.audio, codecs.audioName}})
    if (avcodec_find_encoder_by_name(name) == nullptr)
      return std::string("this FFmpeg has no ") + what + " encoder (" + name + ")";
  // An FFmpeg build can have the encoders yet lack the muxer. An empty result means all three were
  // found.
  if (av_guess_format(codecs.format, nullptr, nullptr) == nullptr)
    return std::string("this FFmpeg cannot write ") + codecs.format + " files";
  return {};
}

std::string DescribeContainer(VideoContainer container) {
  const ContainerCodecs codecs = CodecsFor(container);
  const char* name = container == VideoContainer::Mp4        ? "MP4"
                     : container == VideoContainer::Matroska ? "Matroska"
                                                             : "WebM";
  return std::string(codecs.videoName) + " + " + codecs.audioName + " in " + name;
}

}  // namespace zorvane

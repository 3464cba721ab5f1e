// SPDX-License-Identifier: GPL-3.0-or-later
// Writing video files without any drawing: frames of known colours pushed
// from this thread while the encoder's thread converts and encodes them, a
// generated recording as the sound, read back through libavformat: every
// frame there in its colour, the sound as long as the frames, each container
// with its codecs; the output's ending picks the container.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "media/VideoEncoder.h"
#include "tests/support/VideoFile.h"

namespace zorvane {
namespace {

TEST(VideoEncoderTest, TheEndingChoosesTheContainer) {
  EXPECT_EQ(ContainerForPath("a.mp4"), VideoContainer::Mp4);
  EXPECT_EQ(ContainerForPath("/x/y/A.MP4"), VideoContainer::Mp4);
  EXPECT_EQ(ContainerForPath("a.mkv"), VideoContainer::Matroska);
  EXPECT_EQ(ContainerForPath("a.webm"), VideoContainer::WebM);
  EXPECT_EQ(ContainerForPath("a.avi"), std::nullopt);
  EXPECT_EQ(ContainerForPath("mp4"), std::nullopt);
  EXPECT_EQ(ContainerForPath("a.mp4.part"), std::nullopt);
  // Debian's libavcodec has every encoder the three need.
  for (VideoContainer c : {VideoContainer::Mp4, VideoContainer::Matroska, VideoContainer::WebM})
    EXPECT_EQ(MissingEncoders(c), "");
  EXPECT_EQ(DescribeContainer(VideoContainer::WebM), "VP9 + Opus in WebM");
}

TEST(VideoEncoderTest, FramesFromOneThreadEncodedOnAnother) {
  QTemporaryDir dir;
  const std::string sound = dir.filePath(QStringLiteral("s.wav")).toStdString();
  {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.samplerate = 44100;
    info.channels = 1;
    SNDFILE* file = sf_open(sound.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  for (const char* ending : {".mp4", ".webm"}) {
    SCOPED_TRACE(ending);
    VideoEncoder::Settings settings;
    settings.path = dir.filePath(QStringLiteral("v") + QLatin1String(ending)).toStdString();
    settings.width = 320;
    settings.height = 240;
    settings.fps = 25;
    settings.soundPath = sound;
    {
      VideoEncoder encoder(settings);
      // 25 frames (one second): red, then green from frame 13 on; the rows
      // bottom up in memory, as read back from GL.
      std::vector<uint8_t> pixels(320 * 240 * 4);
      for (int n = 0; n < 25; ++n) {
        for (size_t p = 0; p < pixels.size(); p += 4) {
          pixels[p] = n < 13 ? 230 : 20;
          pixels[p + 1] = n < 13 ? 20 : 230;
          pixels[p + 2] = 20;
          pixels[p + 3] = 255;
        }
        encoder.PushFrame(pixels.data() + 239 * 320 * 4, -320 * 4);
      }
      EXPECT_EQ(encoder.FramesPushed(), 25);
      encoder.Finish();
      EXPECT_GT(encoder.GetTimings().encodeSeconds, 0.0);
    }
    const test::VideoFileContents video = test::ReadVideoFile(settings.path, {5, 20});
    ASSERT_TRUE(video.opened) << video.error;
    EXPECT_EQ(video.videoFrames, 25);
    // A fragmented MP4's index trims the encoder's start delay but not the
    // padding of its last frame of sound (1024 samples, 23 ms).
    EXPECT_NEAR(video.soundSeconds, 1.0, 0.05);
    EXPECT_EQ(video.soundChannels, 1);
    ASSERT_EQ(video.pictures.size(), 2u);
    const QRgb red = video.pictures[0].pixel(160, 120);
    const QRgb green = video.pictures[1].pixel(160, 120);
    EXPECT_NEAR(qRed(red), 230, 12);
    EXPECT_NEAR(qGreen(red), 20, 12);
    EXPECT_NEAR(qRed(green), 20, 12);
    EXPECT_NEAR(qGreen(green), 230, 12);
  }
}

// Each way an open can fail, at each step of it (the video encoder, the
// sound, the output), says what failed; whatever it had opened is freed
// (the sanitizer's leak check sees to that).
TEST(VideoEncoderTest, AFailedOpenSaysWhatFailed) {
  QTemporaryDir dir;
  const std::string notSound = dir.filePath(QStringLiteral("notes.txt")).toStdString();
  std::ofstream(notSound) << "not a sound\n";
  const std::string fresh = dir.filePath(QStringLiteral("v.mp4")).toStdString();
  struct Case {
    std::string path;
    int width, height;
    std::string sound;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"/nonexistent-folder/v.mp4", 640, 480, "", "cannot write '/nonexistent-folder/v.mp4'"},
      {fresh, 641, 480, "", "the size 641x480 must have an even width and height"},
      {fresh, 640, 0, "", "the size 640x0 must have an even width and height"},
      {fresh, 640, 480, notSound, "cannot read the sound of '" + notSound + "'"},
      {fresh, 640, 480, dir.path().toStdString(), "cannot read the sound of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 c.sound);
    VideoEncoder::Settings settings;
    settings.path = c.path;
    settings.width = c.width;
    settings.height = c.height;
    settings.soundPath = c.sound;
    try {
      VideoEncoder encoder(settings);
      ADD_FAILURE() << "opened";
    } catch (const VideoError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace zorvane

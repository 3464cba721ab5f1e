// SPDX-License-Identifier: GPL-3.0-or-later
// One decoding of a recording read by two threads (SharedSoundFile), as the
// render to a video reads it: the mono samples are those a reader of their
// own gives, and the frames those libsndfile decodes from the file, none
// lost or repeated whichever side runs ahead, from a file, from a FIFO
// (which can be read only once) and with the mono side left out.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/SharedSoundFile.h"
#include "media/SoundFileReader.h"
#include "tests/support/SoundFiles.h"

namespace zorvane {
namespace {

std::vector<int16_t> MonoOf(const std::string& path) {
  SoundFileReader reader;
  EXPECT_TRUE(reader.Open(path)) << reader.Failure();
  std::vector<int16_t> all, block(1000);
  while (const size_t n = reader.Read(block.data(), block.size()))
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  return all;
}

std::vector<float> FramesOf(const std::string& path, int& channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr);
  channels = info.channels;
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(file, all.data(), info.frames), info.frames);
  sf_close(file);
  return all;
}

struct Reading {
  std::vector<int16_t> mono;
  std::vector<float> frames;
};

// Both sides read to the end on two threads, in blocks of the sizes given
// (unequal sizes make one side run ahead of the other by turns).
Reading ReadBoth(SharedSoundFile& sound, size_t monoBlock, size_t frameBlock, bool mono = true) {
  Reading got;
  std::thread track([&] {
    const auto channels = static_cast<size_t>(sound.FileChannels());
    std::vector<float> block(frameBlock * channels);
    while (const size_t n = sound.ReadFrames(block.data(), frameBlock))
      got.frames.insert(got.frames.end(), block.begin(),
                        block.begin() + static_cast<std::ptrdiff_t>(n * channels));
  });
  if (mono) {
    std::vector<int16_t> block(monoBlock);
    while (const size_t n = sound.ReadMono(block.data(), block.size()))
      got.mono.insert(got.mono.end(), block.begin(),
                      block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  track.join();
  return got;
}

TEST(SharedSoundFileTest, BothThreadsReadTheWholeRecordingOnce) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("tone.wav")).toStdString();
  ASSERT_EQ(test::WriteToneFile(path, {.rate = 48000, .channels = 2, .seconds = 1.3}), "");
  int channels = 0;
  const std::vector<float> frames = FramesOf(path, channels);
  const std::vector<int16_t> mono = MonoOf(path);
  struct Case {
    size_t monoBlock, frameBlock;
  };
  for (const Case c : {Case{2048, 4096}, Case{100000, 7}, Case{3, 100000}}) {
    SCOPED_TRACE(std::to_string(c.monoBlock) + " " + std::to_string(c.frameBlock));
    SharedSoundFile sound;
    ASSERT_TRUE(sound.Open(path)) << sound.Failure();
    EXPECT_EQ(sound.FileRate(), 48000);
    EXPECT_EQ(sound.FileChannels(), 2);
    EXPECT_EQ(sound.FileFrames(), 62400);
    EXPECT_FALSE(sound.IsStream());
    const Reading got = ReadBoth(sound, c.monoBlock, c.frameBlock);
    EXPECT_EQ(got.mono, mono);
    EXPECT_EQ(got.frames, frames);
    EXPECT_FALSE(sound.ReadFailed());
    EXPECT_EQ(sound.Failure(), "");
  }
  SharedSoundFile framesOnly(SoundFileReader::kDefaultRate, false);
  ASSERT_TRUE(framesOnly.Open(path));
  EXPECT_EQ(ReadBoth(framesOnly, 0, 4096, false).frames, frames);
}

TEST(SharedSoundFileTest, AFifoServesBothSides) {
  // A failed open would close the FIFO under the writer.
  std::signal(SIGPIPE, SIG_IGN);
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("tone.flac")).toStdString();
  ASSERT_EQ(test::WriteToneFile(path, {.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, .seconds = 1}),
            "");
  const std::string fifo = dir.filePath(QStringLiteral("sound.fifo")).toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ifstream in(path, std::ios::binary);
    std::ofstream(fifo, std::ios::binary) << in.rdbuf();
  });
  SharedSoundFile sound;
  const bool opened = sound.Open(fifo);
  const Reading got = opened ? ReadBoth(sound, 2048, 4096) : Reading{};
  writer.join();
  ASSERT_TRUE(opened) << sound.Failure();
  EXPECT_TRUE(sound.IsStream());
  int channels = 0;
  EXPECT_EQ(got.frames, FramesOf(path, channels));
  EXPECT_EQ(got.mono, MonoOf(path));
}

}  // namespace
}  // namespace zorvane

// WAV files: the header parser over good, unsupported, truncated and damaged
// files, and the file source playing a recording through the recorder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio/WaveRec.h"
#include "platform/wavein/WavFile.h"
#include "platform/wavein/WavFileWaveIn.h"
#include "tests/support/MessageLog.h"
#include "tests/support/WavBytes.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

using test::Format;
using test::MakeWav;
using test::Put16;
using test::Put32;
using test::PutTag;

// Builds WAV files in memory and checks what the parser makes of them, then writes such files to
// disk and has the wave-input layer play them. The parser tests go through this helper and compare
// the returned error with the filled-in `WavInfo`. The source tests share one temporary path and a
// message log: the file has to be written before the source opens it, and the source is installed
// before any open. Data then flows from the file through the device to the recorder's callback and
// its window messages.
WavError Parse(const Bytes& b, WavInfo& info) {
  return ParseWav(b.data(), b.size(), info);
}

TEST(WavParser, AcceptsTheThreeFormatsAndSkipsOtherChunks) {
  const std::vector<int16_t> samples(100, 7);
  struct Row {
    uint16_t channels;
    uint32_t rate;
    bool extra;
  };
  for (const Row& row : {Row{1, 22050, false}, Row{1, 44100, true}, Row{2, 44100, false}}) {
    SCOPED_TRACE(row.rate);
    Format f;
    f.channels = row.channels;
    f.rate = row.rate;
    const Bytes file = MakeWav(f, samples, row.extra);
    WavInfo info;
    ASSERT_EQ(Parse(file, info), WavError::kNone);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(info.samplesPerSec, row.rate);
    EXPECT_EQ(info.dataBytes, 200u);
    // The samples end the file, so this holds with and without the extra chunk: a parser that
    // assumed a fixed header size would miss in the 44100 Hz mono row.
    EXPECT_EQ(info.dataOffset, file.size() - 200);
  }
}

TEST(WavParser, RefusesWhatItCannotPlayWithTheReason) {
  struct Row {
    const char* what;
    Format format;
    WavError expected;
  };
  // The last two rows each break one derived field. Stereo 16-bit takes 4 bytes a frame, not 2;
  // mono 16-bit at 44100 Hz takes 88200 bytes a second, not 1000.
  const Row rows[] = {
      {"8-bit", {1, 1, 44100, 8}, WavError::kUnsupportedFormat},
      {"24-bit", {1, 1, 44100, 24}, WavError::kUnsupportedFormat},
      {"48 kHz", {1, 1, 48000, 16}, WavError::kUnsupportedFormat},
      {"22050 Hz stereo", {1, 2, 22050, 16}, WavError::kUnsupportedFormat},
      {"three channels", {1, 3, 44100, 16}, WavError::kUnsupportedFormat},
      {"float samples", {3, 1, 44100, 32}, WavError::kNotPcm},
      {"A-law", {6, 1, 44100, 8}, WavError::kNotPcm},
      {"block align contradicts", {1, 2, 44100, 16, -1, 2}, WavError::kInconsistent},
      {"byte rate contradicts", {1, 1, 44100, 16, 1000, -1}, WavError::kInconsistent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WavInfo info;
    EXPECT_EQ(Parse(MakeWav(row.format, std::vector<int16_t>(8)), info), row.expected);
    EXPECT_EQ(info.dataBytes, 0u);
  }
}

TEST(WavParser, TruncatedAndDamagedFiles) {
  const Bytes good = MakeWav(Format{1, 2, 44100, 16}, std::vector<int16_t>(1000, 3));
  // 1000 samples of two bytes end the file, so this is the offset of the first sample. The data
  // chunk's tag starts 8 bytes before it and its size field 4 bytes before it.
  const size_t dataStart = good.size() - 2000;
  WavInfo info;

  // Cut inside the samples: the whole frames that are there, not one byte more.
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(dataStart + 1003));
  ASSERT_EQ(Parse(cut, info), WavError::kNone);
  // Stereo frames are 4 bytes: 1003 bytes hold 250 whole frames, and the last 3 bytes are dropped.
  EXPECT_EQ(info.dataBytes, 1000u);

  // Every shorter cut through the headers is refused, never read past the end.
  for (size_t size = 0; size < dataStart; ++size) {
    // A copy of exactly `size` bytes, so that a read past the end leaves the vector instead of
    // landing in the rest of `good`.
    const Bytes head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_NE(Parse(head, info), WavError::kNone) << size;
  }

  struct Row {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    WavError expected;
  };
  // Sizes are little-endian, so the third row claims 0x7FFFFFFF bytes. Renaming a chunk to `junk`
  // keeps its size field valid: the parser can step over it and then miss what it needed.
  const Row rows[] = {
      {"not RIFF", 0, {'R', 'I', 'F', 'X'}, WavError::kNotRiffWave},
      {"not WAVE", 8, {'A', 'V', 'I', ' '}, WavError::kNotRiffWave},
      {"format chunk larger than the file", 16, {0xFF, 0xFF, 0xFF, 0x7F}, WavError::kTruncated},
      {"format chunk too short", 16, {8, 0, 0, 0}, WavError::kTruncated},
      {"no format chunk", 12, {'j', 'u', 'n', 'k'}, WavError::kNoFormat},
      {"no data chunk", dataStart - 8, {'j', 'u', 'n', 'k'}, WavError::kNoData},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes damaged = good;
    std::copy(row.bytes.begin(), row.bytes.end(),
              damaged.begin() + static_cast<std::ptrdiff_t>(row.offset));
    EXPECT_EQ(Parse(damaged, info), row.expected);
  }

  // A data chunk that claims more than the file holds (as a stream writer leaves it).
  Bytes streaming = good;
  std::fill(streaming.begin() + static_cast<std::ptrdiff_t>(dataStart - 4),
            streaming.begin() + static_cast<std::ptrdiff_t>(dataStart), 0xFF);
  ASSERT_EQ(Parse(streaming, info), WavError::kNone);
  // The claimed size of 0xFFFFFFFF is cut to the 2000 bytes present, which are 500 whole frames.
  EXPECT_EQ(info.dataBytes, 2000u);
}

class WavSourceTest : public ::testing::Test {
 protected:
  // The source setting outlives a test, so it is reset here; otherwise a later open could still go
  // to the removed file.
  void TearDown() override {
    SetWaveInSource(nullptr);
    std::filesystem::remove(path);
  }
  // Replaces any earlier content; the stream closes on return, so the bytes are in the file before
  // a source reads it.
  void Write(const Bytes& file) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }

  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  std::string path = std::filesystem::temp_directory_path() /
                     ("zorvane-wav-test-" + std::to_string(::getpid()) + ".wav");
  test::MessageLog log;
};

TEST_F(WavSourceTest, PlaysTheRecordingInRealTimeIntoTheRecorder) {
  // Stereo 44100 Hz, left k and right k + 2: the mono recording gets k + 1.
  std::vector<int16_t> samples;
  for (int frame = 0; frame < 3 * 2048; ++frame) {
    // The integer division gives each run of 2048 frames one value: left 0, 10, 20 and right 2,
    // 12, 22, which mix to 1, 11, 21.
    samples.push_back(static_cast<int16_t>(frame / 2048 * 10));
    samples.push_back(static_cast<int16_t>(frame / 2048 * 10 + 2));
  }
  Write(MakeWav(Format{1, 2, 44100, 16}, samples));
  SetWaveInSource(WavFileSource(path));

  // Declared before the recorder, so they outlive it: its callback refers to both and runs on the
  // capture thread.
  std::mutex lock;
  std::vector<int16_t> firstSamples;
  TWaveRec recorder(log.Handle(), false);
  recorder.SetFormatCode(WAVE_FORMAT_4M16);
  // 4096 bytes are 2048 mono samples, so each buffer matches one constant block of the file.
  recorder.SetBufferSize(4096);
  recorder.SetBufferCount(5);
  recorder.SetOnData([&](const void* data) {
    std::lock_guard guard(lock);
    firstSamples.push_back(*static_cast<const int16_t*>(data));
  });
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 3));
  // Three blocks of 2048 samples are 139 ms of sound: not there before their time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 130ms);
  // Longer than the 46 ms one more block would take, so a source that repeated or padded the
  // recording would show up as a fourth message.
  test::RunFor(60ms);
  // Each message carries the running byte total, not the size of its own block.
  EXPECT_EQ(log.Of(WM_RECORDER_DATA), (std::vector<WPARAM>{4096, 8192, 12288}));
  EXPECT_EQ(firstSamples, (std::vector<int16_t>{1, 11, 21}));
  recorder.Close();
  EXPECT_TRUE(log.Of(WM_RECORDER_ERROR).empty());
}

TEST_F(WavSourceTest, RefusedAtOpenWithAClearReason) {
  struct Row {
    const char* what;
    Bytes file;
    const char* reason;
  };
  const Row rows[] = {
      {"other rate than requested", MakeWav(Format{1, 1, 22050, 16}, std::vector<int16_t>(64)),
       "the file has 22050 Hz, the recording needs 44100 Hz"},
      {"8-bit", MakeWav(Format{1, 1, 44100, 8}, std::vector<int16_t>(64)), "not 16-bit"},
      {"damaged", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm'}, "truncated"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Write(row.file);
    SetWaveInSource(WavFileSource(path));
    HWAVEIN device = nullptr;
    // Opens the device directly for 44100 Hz mono, so the first row differs only in its rate. The
    // callback can be empty because no recording is meant to start.
    EXPECT_NE(waveInOpen(
                  &device, WAVE_MAPPER, &kFormat4M16,
                  [](HWAVEIN, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}, 0, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    EXPECT_NE(WaveInOpenFailure().find(row.reason), std::string::npos) << WaveInOpenFailure();
  }
  SetWaveInSource(WavFileSource(path + ".missing"));
  // With `false` the recorder does not free itself when the open fails, which an object on the
  // stack must not do.
  TWaveRec recorder(log.Handle(), false);
  EXPECT_FALSE(recorder.Open());
  EXPECT_NE(WaveInOpenFailure().find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings: the decoder (SoundFileReader) over real files that libsndfile
// writes here, its conversion, mixing and resampling, the files it refuses
// and why; then the sound file source under the main window's capture steps:
// a tone in every format, rate and channel count decodes to its band at its
// level (one of them played in real time), and in real time the end of the
// file stops capture without a box, start plays it again, --loop goes round,
// a file cut short plays what it has.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/FastFT.h"
#include "media/SoundFileReader.h"
#include "platform/wavein/SoundFileWaveIn.h"
#include "tests/support/CaptureWindow.h"
#include "tests/support/DeliveryPace.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/SoundFiles.h"

// LeakSanitizer: libvorbisenc keeps part of its encoder set-up when
// libsndfile closes a Vorbis file it wrote for a test. Not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbisenc.so\n";
}

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using test::RunUntil;
using test::ToneFile;

namespace fs = std::filesystem;

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class SoundFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    SetWaveInSource(nullptr);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Writes `frames` interleaved with libsndfile's int or float writer.
  template <typename T>
  std::string WriteFrames(const std::string& name, int format, int channels,
                          const std::vector<T>& samples, int rate = 44100) const {
    SF_INFO info{};
    info.format = format;
    info.samplerate = rate;
    info.channels = channels;
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if constexpr (std::is_same_v<T, float>) {
      sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
      sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    } else {
      sf_writef_int(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    }
    sf_close(file);
    return Path(name);
  }
  static std::vector<int16_t> ReadWhole(SoundFileReader& reader) {
    std::vector<int16_t> all;
    int16_t block[333];  // an odd size, so reads straddle the decoder's chunks
    while (const size_t n = reader.Read(block, std::size(block)))
      all.insert(all.end(), block, block + n);
    return all;
  }

  const std::string dir =
      (fs::temp_directory_path() / ("zorvane-sound-file-test-" + std::to_string(::getpid())))
          .string();
};

TEST_F(SoundFileTest, ConversionRoundsHalvesToEvenAndClipsNeverWraps) {
  struct Row {
    float in;
    int16_t out;
  };
  const Row rows[] = {
      {0.0f, 0},
      {1.0f, 32767},
      {-1.0f, -32768},
      {1.5f, 32767},
      {-7.0f, -32768},
      {0.5f / 32768, 0},
      {1.5f / 32768, 2},
      {2.5f / 32768, 2},
      {-1.5f / 32768, -2},
      {0.25f, 8192},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
      {std::nanf(""), 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ToPcm16(row.in), row.out) << row.in;

  // The same through real files: 24-bit and 32-bit integers (written
  // left-justified in 32 bits: 65536 is one 16-bit step) and floats beyond
  // full scale.
  const std::vector<int> wide = {98304, 163840, std::numeric_limits<int>::max(),
                                 std::numeric_limits<int>::min(), -98304};
  const std::vector<int16_t> wideOut = {2, 2, 32767, -32768, -2};
  for (const int subtype : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32}) {
    SoundFileReader reader;
    ASSERT_TRUE(reader.Open(WriteFrames("wide.wav", SF_FORMAT_WAV | subtype, 1, wide)))
        << reader.Failure();
    EXPECT_EQ(ReadWhole(reader), wideOut) << subtype;
  }
  SoundFileReader reader;
  ASSERT_TRUE(
      reader.Open(WriteFrames("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1,
                              std::vector<float>{1.5f, -2.0f, 0.25f, std::nanf(""), -0.5f})))
      << reader.Failure();
  EXPECT_EQ(ReadWhole(reader), (std::vector<int16_t>{32767, -32768, 8192, 0, -16384}));
}

TEST_F(SoundFileTest, ChannelsMixToTheirMeanAndTheRateBecomes44100) {
  // Stereo pairs (in 16-bit steps): the mean, rounded halves to even.
  const std::vector<int> pairs = {100, 300, 1, 2, 3, 4, -1, -2, 32767, 32767, -32768, 32767};
  std::vector<int> left_justified;
  for (const int v : pairs)
    left_justified.push_back(v * 65536);
  SoundFileReader reader;
  ASSERT_TRUE(reader.Open(WriteFrames("stereo.wav", kWav16, 2, left_justified)));
  EXPECT_EQ(reader.FileChannels(), 2);
  EXPECT_EQ(ReadWhole(reader), (std::vector<int16_t>{200, 2, 4, -2, 32767, 0}));

  // 16-bit mono at 44100 Hz passes bit for bit; six channels of the same
  // signal give it back.
  std::vector<int> mono, six;
  for (int i = 0; i < 5000; ++i) {
    const int v = ((i * 7919) % 65536 - 32768) * 65536;
    mono.push_back(v);
    six.insert(six.end(), 6, v);
  }
  std::vector<int16_t> expected;
  for (const int v : mono)
    expected.push_back(static_cast<int16_t>(v / 65536));
  ASSERT_TRUE(reader.Open(WriteFrames("mono.wav", kWav16, 1, mono)));
  EXPECT_EQ(ReadWhole(reader), expected);
  ASSERT_TRUE(reader.Open(WriteFrames("six.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 6, six)));
  EXPECT_EQ(ReadWhole(reader), expected);

  // Other rates are resampled: one second stays one second, and rewinding
  // gives the same samples again.
  for (const int rate : {22050, 48000, 96000}) {
    SCOPED_TRACE(rate);
    ToneFile tone;
    tone.rate = rate;
    tone.seconds = 1.0;
    ASSERT_EQ(test::WriteToneFile(Path("rate.wav"), tone), "");
    ASSERT_TRUE(reader.Open(Path("rate.wav")));
    EXPECT_EQ(reader.FileRate(), rate);
    const std::vector<int16_t> first = ReadWhole(reader);
    EXPECT_NEAR(static_cast<double>(first.size()), 44100.0, 2.0);
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(ReadWhole(reader), first);
    EXPECT_EQ(reader.Failure(), "");
  }
}

TEST_F(SoundFileTest, WhatCannotBeReadIsRefusedAtOnceWithItsReason) {
  ToneFile tone;
  tone.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  ASSERT_EQ(test::WriteToneFile(Path("good.flac"), tone), "");
  const std::string good = ReadAll(Path("good.flac"));
  ASSERT_EQ(::mkfifo(Path("silent.fifo").c_str(), 0600), 0);
  fs::create_directories(Path("folder.wav"));
  struct Row {
    const char* what;
    std::string path;
    const char* reason;
  };
  const Row rows[] = {
      {"missing", Path("missing.ogg"), "No such file or directory"},
      {"a folder", Path("folder.wav"), "is a folder"},
      {"not audio", WriteBytes("notes.txt", "Just some words, no sound at all.\n"),
       "Format not recognised"},
      {"an unknown format", WriteBytes("picture.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"),
       "Format not recognised"},
      {"cut inside its header", WriteBytes("cut.flac", good.substr(0, 30)), ""},
      {"empty", WriteBytes("empty.wav", ""), ""},
      {"a FIFO no one writes", Path("silent.fifo"), "nothing arrived within 1 s"},
      {"/dev/zero", "/dev/zero", "Format not recognised"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SoundFileReader reader;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader.Open(row.path));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_NE(reader.Failure().find(row.path), std::string::npos) << reader.Failure();
    EXPECT_NE(reader.Failure().find(row.reason), std::string::npos) << reader.Failure();
    EXPECT_FALSE(reader.IsOpen());
  }
  // A WAV header announcing samples that are not there holds no sound.
  SoundFileReader reader;
  ASSERT_TRUE(reader.Open(WriteFrames("short.wav", kWav16, 1, std::vector<int>(100, 65536))));
  const std::string headerOnly = ReadAll(Path("short.wav")).substr(0, 44);
  EXPECT_FALSE(reader.Open(WriteBytes("header.wav", headerOnly)));
  EXPECT_NE(reader.Failure().find("holds no sound"), std::string::npos) << reader.Failure();

  if (::geteuid() == 0) {
    std::cout
        << "note: no check of an unreadable file: the test runs as root, who reads anything\n";
  } else {
    ::chmod(Path("good.flac").c_str(), 0);
    EXPECT_FALSE(reader.Open(Path("good.flac")));
    EXPECT_NE(reader.Failure().find("Permission denied"), std::string::npos) << reader.Failure();
  }
}

TEST_F(SoundFileTest, AFileDamagedInTheMiddleGivesWhatCanBeReadThenEnds) {
  ToneFile tone;
  tone.seconds = 1.0;
  for (const int format :
       {kWav16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(test::WriteToneFile(Path("whole"), tone), "") << format;
    std::string bytes = ReadAll(Path("whole"));
    // Cut at half the file, then the same file with its second quarter
    // overwritten by noise.
    const std::string cut = WriteBytes("cut", bytes.substr(0, bytes.size() / 2));
    for (size_t i = bytes.size() / 4; i < bytes.size() / 2; ++i)
      bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::string noisy = WriteBytes("noisy", bytes);
    for (const std::string& path : {cut, noisy}) {
      SoundFileReader reader;
      ASSERT_TRUE(reader.Open(path)) << reader.Failure();
      const size_t samples = ReadWhole(reader).size();
      EXPECT_GT(samples, 4000u) << path;
      EXPECT_LE(samples, 44100u + 2048u) << path;
      EXPECT_EQ(reader.Read(nullptr, 0), 0u);
    }
  }
}

// Every format read from a real FIFO, as "cat song > fifo" sends it, and by
// writers that send slowly, stall for less than the quiet second, hold the
// pipe open once all is sent, or stop early: the header's parser seeks back
// only within what it read, so each opens at once and plays exactly what a
// file of the bytes sent plays, in memory bounded by the stream's window.
TEST_F(SoundFileTest, EveryFormatPlaysThroughAPipeFromEveryKindOfWriter) {
  struct Format {
    const char* what;
    int format;
    int rate = 44100;
  };
  const Format formats[] = {
      {"WAV 16-bit", kWav16},
      {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"AU", SF_FORMAT_AU | SF_FORMAT_PCM_16},
      {"W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
      {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
      {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  struct Writer {
    const char* what;
    size_t pieceBytes;                // sent at a time, 0: all at once
    std::chrono::milliseconds pause;  // between pieces
    double stopAt;                    // the part of the file sent
    std::chrono::milliseconds stallAtHalf, holdOpen;
  };
  const Writer writers[] = {
      {"all at once", 0, 0ms, 1.0, 0ms, 0ms},
      {"slowly", 1024, 2ms, 1.0, 0ms, 0ms},
      {"stalling", 4096, 0ms, 1.0, 400ms, 0ms},
      {"holding the pipe open", 0, 0ms, 1.0, 0ms, 1500ms},
      {"stopping early", 4096, 0ms, 0.6, 0ms, 0ms},
  };
  const std::string fifo = Path("sound.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int played = 0;
  for (const Format& format : formats) {
    if (!test::CanWrite(format.format, format.rate, 1)) {
      std::cout << "note: libsndfile writes no " << format.what << " here\n";
      continue;
    }
    // Three seconds: more than any header parser reads before it plays.
    ASSERT_EQ(test::WriteToneFile(Path("tone"), {format.format, format.rate, 1, 3.0}), "");
    const std::string bytes = ReadAll(Path("tone"));
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(format.what) + ", " + w.what);
      std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const auto end = static_cast<size_t>(static_cast<double>(bytes.size()) * w.stopAt);
        const size_t piece = w.pieceBytes == 0 ? end : w.pieceBytes;
        bool stalled = false;
        for (size_t at = 0; fd >= 0 && at < end;) {
          if (!stalled && w.stallAtHalf > 0ms && at >= end / 2) {
            std::this_thread::sleep_for(w.stallAtHalf);
            stalled = true;
          }
          const ssize_t n = ::write(fd, bytes.data() + at, std::min(piece, end - at));
          if (n <= 0)
            break;  // the reader has gone
          at += static_cast<size_t>(n);
          std::this_thread::sleep_for(w.pause);
        }
        std::this_thread::sleep_for(w.holdOpen);
        if (fd >= 0)
          ::close(fd);
      });
      SoundFileReader reader;
      const auto started = std::chrono::steady_clock::now();
      const bool opened = reader.Open(fifo);
      EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "waited for the stream";
      std::vector<int16_t> samples;
      if (opened)
        samples = ReadWhole(reader);
      writer.join();
      EXPECT_FALSE(reader.ReadFailed());
      // The pipe gives exactly what a file of the bytes sent gives; cut
      // short, as much give or take a frame of the codec's (MP3 trusts a
      // file's announced length where a pipe has none).
      const auto sent = static_cast<size_t>(static_cast<double>(bytes.size()) * w.stopAt);
      SoundFileReader file;
      const bool fileOpened = file.Open(WriteBytes("sent", bytes.substr(0, sent)));
      // (A file cut short may be refused where the pipe plays what came: the
      // file's header announces more than it holds, the pipe's length is
      // not known.)
      if (fileOpened) {
        ASSERT_TRUE(opened) << reader.Failure();
        const std::vector<int16_t> fromFile = ReadWhole(file);
        if (w.stopAt == 1.0)
          EXPECT_TRUE(samples == fromFile) << samples.size() << " samples";
        else
          EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(fromFile.size()),
                      2304.0);
      }
      if (w.stopAt == 1.0) {
        ASSERT_TRUE(opened) << reader.Failure();
        EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 12000) << "the tone";
        EXPECT_GE(samples.size(), 3 * 44100u - 2048u);
      }
      played += !HasFailure();
    }
  }
  std::cout << played << " format and writer pairs played through a pipe\n";
}

// A stream longer than the window the reader keeps of it (a megabyte)
// plays sample for sample as the file does: the window wraps round many
// times, and the parser's look past the sound for later chunks neither
// waits nor loses the sound's start.
TEST_F(SoundFileTest, AStreamLongerThanItsWindowPlaysExactlyAsTheFile) {
  const std::string fifo = Path("long.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const int format :
       {kWav16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    SCOPED_TRACE(format);
    // 30 s of 44.1 kHz stereo: 5.3 MB as 16-bit WAV, 7.9 MB as 24-bit AIFF.
    ASSERT_EQ(test::WriteToneFile(Path("long"), {format, 44100, 2, 30.0, 440.0, 0.5}), "");
    const std::string bytes = ReadAll(Path("long"));
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      for (size_t at = 0; fd >= 0 && at < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
        if (n <= 0)
          break;
        at += static_cast<size_t>(n);
      }
      if (fd >= 0)
        ::close(fd);
    });
    SoundFileReader stream, file;
    const bool opened = stream.Open(fifo);
    std::vector<int16_t> streamed;
    if (opened)
      streamed = ReadWhole(stream);
    writer.join();
    ASSERT_TRUE(opened) << stream.Failure();
    ASSERT_TRUE(file.Open(Path("long"))) << file.Failure();
    const std::vector<int16_t> read = ReadWhole(file);
    EXPECT_EQ(read.size(), 30u * 44100u);
    EXPECT_TRUE(streamed == read) << streamed.size() << " samples from the stream";
  }
}

TEST_F(SoundFileTest, OpensFromMemoryAsFromAFile) {
  ToneFile tone;
  tone.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  ASSERT_EQ(test::WriteToneFile(Path("tone.ogg"), tone), "");
  const std::string bytes = ReadAll(Path("tone.ogg"));
  SoundFileReader fromFile, fromMemory;
  ASSERT_TRUE(fromFile.Open(Path("tone.ogg")));
  ASSERT_TRUE(fromMemory.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(ReadWhole(fromMemory), ReadWhole(fromFile));
  EXPECT_FALSE(fromMemory.OpenMemory("RIFF", 4));
}

// The sound file source under the capture steps, paced in real time.
class FileCaptureTest : public SoundFileTest {
 protected:
  static constexpr int kBand = 20;  // with StartBin 2: FFT bin 22
  static constexpr double kToneHz = (kBand + 2) * 44100.0 / 4096.0;

  // The loudest band of the newest row, or of the `rows` newest together.
  static int PeakBand(const test::CaptureWindow& window, int rows = 1) {
    auto level = [&window, rows](int band) {
      int sum = 0;
      for (int age = 0; age < rows; ++age)
        sum += window.Level(band, age);
      return sum;
    };
    int peak = 0;
    for (int band = 0; band < 24; ++band)
      if (level(band) > level(peak))
        peak = band;
    return peak;
  }
  // Runs capture with a row for every block until `bytes` are recorded.
  static bool PlayUntil(test::CaptureWindow& window, uint32_t bytes,
                        std::chrono::milliseconds timeout = 5s) {
    return RunUntil(
        [&] {
          window.FrameDrawn = true;
          return window.Recorder == nullptr || window.Recorder->BytesTotal >= bytes;
        },
        timeout);
  }
};

// A tone in every format, rate and layout decodes through the reader, as
// fast as it decodes, to its band at its level: in the 4096 samples capture
// draws six blocks in, the tone's FFT bin is the loudest, at half the tone's
// amplitude, with the bins three off quiet. One row also plays in real time
// through capture, to its end.
TEST_F(FileCaptureTest, AToneInEveryFormatRateAndLayoutShowsAtItsBandAndLevel) {
  struct Row {
    const char* what;
    int format;
    int rate;
    int channels;
    bool lossy;
    bool paced = false;
  };
  const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  const int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const int opus = SF_FORMAT_OGG | SF_FORMAT_OPUS;
  const Row rows[] = {
      {"WAV 16-bit", kWav16, 44100, 1, false},
      {"WAV 16-bit", kWav16, 22050, 2, false},
      {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, false},
      {"WAV 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96000, 6, false},
      {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, false},
      {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1, false},
      {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, false},
      {"FLAC 24-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 6, false},
      {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, false},
      {"Ogg Vorbis", vorbis, 44100, 2, true},
      // Lossy, resampled and mixed down: the row played in real time.
      {"Ogg Vorbis", vorbis, 48000, 6, true, true},
      {"Ogg Vorbis", vorbis, 22050, 1, true},
      {"Opus", opus, 48000, 2, true},
      {"Opus", opus, 48000, 1, true},
      {"MP3", mp3, 44100, 2, true},
      {"MP3", mp3, 48000, 1, true},
      {"MP3", mp3, 22050, 2, true},
  };
  constexpr size_t kBlockSamples = 2048;  // 4096 bytes
  constexpr int kWindow = 4096;
  constexpr int kToneBin = kBand + 2;  // StartBin 2
  for (const Row& row : rows) {
    const std::string what = std::string(row.what) + ", " + std::to_string(row.rate) + " Hz, " +
                             std::to_string(row.channels) + " channel(s)";
    SCOPED_TRACE(what);
    if (!test::CanWrite(row.format, row.rate, row.channels)) {
      std::cout << "note: no " << what << " row: this libsndfile cannot write it\n";
      continue;
    }
    ToneFile tone;
    tone.format = row.format;
    tone.rate = row.rate;
    tone.channels = row.channels;
    tone.hz = kToneHz;
    tone.seconds = 0.45;
    ASSERT_EQ(test::WriteToneFile(Path("tone"), tone), "");
    SoundFileReader reader;
    ASSERT_TRUE(reader.Open(Path("tone"))) << reader.Failure();
    EXPECT_EQ(reader.FileRate(), row.rate);
    EXPECT_EQ(reader.FileChannels(), row.channels);
    const std::vector<int16_t> samples = ReadWhole(reader);
    EXPECT_FALSE(reader.ReadFailed()) << reader.Failure();
    // The tone's whole length at 44100 Hz, to the resampler's rounding: no
    // codec's padding or delay.
    EXPECT_NEAR(static_cast<double>(samples.size()), 0.45 * 44100, 2);
    ASSERT_GE(samples.size(), 6 * kBlockSamples);
    TFastFT fft(samples.data(), kWindow);
    fft.Execute(static_cast<int32_t>(6 * kBlockSamples) - kWindow);
    const auto magnitude = [&](int bin) {
      const FFTComplex& c = fft.Output[static_cast<size_t>(bin)];
      return std::hypot(c.re, c.im);
    };
    int loudest = 1;
    for (int bin = 1; bin < kWindow / 2; ++bin)
      if (magnitude(bin) > magnitude(loudest))
        loudest = bin;
    EXPECT_EQ(loudest, kToneBin);
    // Amplitude A on a bin centre gives A / 2: 0.5 of full scale, 8192.
    EXPECT_NEAR(magnitude(kToneBin), 8192, row.lossy ? 8192 * 0.12 : 8192 * 0.03);
    EXPECT_LT(magnitude(kToneBin - 3), 8192 / 20);
    EXPECT_LT(magnitude(kToneBin + 3), 8192 / 20);
    if (!row.paced)
      continue;
    SetWaveInSource(SoundFileSource(Path("tone")));
    test::CaptureWindow window;
    window.StartCapture();
    ASSERT_NE(window.Recorder, nullptr) << window.boxes.front();
    // Six blocks in (0.28 s), well inside the tone.
    ASSERT_TRUE(PlayUntil(window, 6 * 4096));
    EXPECT_EQ(PeakBand(window), kBand);
    EXPECT_NEAR(window.Level(kBand, 0), 8192, row.lossy ? 8192 * 0.12 : 8192 * 0.03);
    EXPECT_LT(window.Level(kBand - 3, 0), 8192 / 20);
    EXPECT_LT(window.Level(kBand + 3, 0), 8192 / 20);
    // The end: capture stops by itself, without a box; the history stays.
    ASSERT_TRUE(RunUntil([&] { return window.Recorder == nullptr; }, 3s));
    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front();
    EXPECT_TRUE(window.pollTimer);
    EXPECT_GT(window.Level(kBand, 0), 4000);
  }
}

TEST_F(FileCaptureTest, AToneOnOneChannelOfTwoShowsAtHalfItsLevel) {
  ToneFile tone;
  tone.channels = 2;
  tone.toneChannel = 1;
  tone.hz = kToneHz;
  ASSERT_EQ(test::WriteToneFile(Path("right.wav"), tone), "");
  SetWaveInSource(SoundFileSource(Path("right.wav")));
  test::CaptureWindow window;
  window.StartCapture();
  ASSERT_TRUE(PlayUntil(window, 4 * 4096));
  EXPECT_EQ(PeakBand(window), kBand);
  EXPECT_NEAR(window.Level(kBand, 0), 4096, 4096 * 0.03);
  window.StopCapture();
}

TEST_F(FileCaptureTest, AtTheEndCaptureStopsAndStartPlaysTheFileAgainFromItsStart) {
  // A second of silence, then the tone: after a restart the picture is quiet
  // again first, so the file really started over.
  std::vector<float> samples(44100, 0.0f);
  for (int i = 0; i < 22050; ++i)
    samples.push_back(0.5f * static_cast<float>(std::sin(2.0 * M_PI * kToneHz * i / 44100.0)));
  const std::string path = WriteFrames("late.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, samples);
  SetWaveInSource(SoundFileSource(path));
  test::CaptureWindow window;
  window.StartCapture();
  ASSERT_TRUE(RunUntil(
      [&] {
        window.FrameDrawn = true;
        return window.Recorder == nullptr;
      },
      4s));
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_GT(window.Level(kBand, 0), 4000);  // the last picture stays
  const uint32_t played = 66150 * 2 / 4096 * 4096;

  window.TlStartClick();  // again, from the start
  ASSERT_NE(window.Recorder, nullptr);
  EXPECT_EQ(window.Level(kBand, 0), 0);
  ASSERT_TRUE(PlayUntil(window, 8 * 4096));
  EXPECT_LT(window.Level(kBand, 0), 100);  // still in the silence
  ASSERT_TRUE(RunUntil(
      [&] {
        window.FrameDrawn = true;
        return window.Recorder == nullptr;
      },
      4s));
  EXPECT_GT(window.Level(kBand, 0), 4000);
  EXPECT_TRUE(window.boxes.empty());
  (void)played;
}

TEST_F(FileCaptureTest, LoopPlaysTheFileRoundAndRound) {
  ToneFile tone;
  tone.hz = kToneHz;
  tone.seconds = 0.2;  // 8820 samples: about four blocks a round
  tone.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  tone.rate = 48000;
  ASSERT_EQ(test::WriteToneFile(Path("short.flac"), tone), "");
  SetWaveInSource(SoundFileSource(Path("short.flac"), true));
  test::CaptureWindow window;
  window.StartCapture();
  // Three rounds and more, still running, the tone still there.
  ASSERT_TRUE(PlayUntil(window, 3 * 8820 * 2 + 4096, 3s));
  ASSERT_NE(window.Recorder, nullptr);
  // Over four rows: the window of a single row that holds the seam of the
  // loop (a jump in the tone's phase) may spread its peak to the next band.
  EXPECT_EQ(PeakBand(window, 4), kBand);
  EXPECT_TRUE(window.boxes.empty());
  window.StopCapture();
}

// While nothing is shown a file plays on in pieces of about four blocks,
// every block still coming in time; then in small pieces again.
TEST_F(FileCaptureTest, RelaxedDeliveryBringsEveryBlockInFewerWakeUps) {
  ToneFile tone;
  tone.hz = kToneHz;
  tone.seconds = 1.0;
  ASSERT_EQ(test::WriteToneFile(Path("tone.wav"), tone), "");
  SetWaveInSource(SoundFileSource(Path("tone.wav"), true));
  test::CaptureWindow window;
  window.SetCaptureRelaxed(true);
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  test::ExpectFewerArrivalsWhileRelaxed(*window.Recorder, [&] { window.SetCaptureRelaxed(false); });
  window.StopCapture();
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(FileCaptureTest, AFileCutShortPlaysWhatItHasThenStopsAsAtItsEnd) {
  ToneFile tone;
  tone.hz = kToneHz;
  tone.seconds = 1.0;
  ASSERT_EQ(test::WriteToneFile(Path("whole.wav"), tone), "");
  const std::string whole = ReadAll(Path("whole.wav"));
  // The header still announces a second; a third of it is there.
  const std::string path = WriteBytes("cut.wav", whole.substr(0, 44 + 2 * 14700));
  SetWaveInSource(SoundFileSource(path));
  test::CaptureWindow window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  ASSERT_TRUE(RunUntil(
      [&] {
        window.FrameDrawn = true;
        return window.Recorder == nullptr;
      },
      3s));
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(PeakBand(window), kBand);
}

// A disk that fails to read the file's second half (EIO, as a bad sector
// gives): the reader says the read failed, which is no end, and capture
// stops with the error box and the reason on standard error, where a file
// cut short ends quietly.
TEST_F(FileCaptureTest, AReadErrorMidPlayIsReportedAsAFailureNotAsTheEnd) {
  ToneFile tone;
  tone.hz = kToneHz;
  tone.seconds = 1.0;
  ASSERT_EQ(test::WriteToneFile(Path("whole.wav"), tone), "");
  const std::string whole = ReadAll(Path("whole.wav"));
  test::FailingDisk disk(dir, "tone.wav", {whole.begin(), whole.end()}, 44 + 2 * 14700);
  if (!disk.Mounted())
    GTEST_SKIP() << disk.Why();

  SoundFileReader reader;
  ASSERT_TRUE(reader.Open(disk.Path())) << reader.Failure();
  const size_t samples = ReadWhole(reader).size();
  EXPECT_GT(samples, 10000u);
  EXPECT_LE(samples, 14700u);
  EXPECT_TRUE(reader.ReadFailed());
  EXPECT_NE(reader.Failure().find("tone.wav: read error after 0.3 s: Input/output error"),
            std::string::npos)
      << reader.Failure();
  EXPECT_GE(disk.FailedReads(), 1);
  SoundFileReader cut;
  ASSERT_TRUE(cut.Open(WriteBytes("cut.wav", whole.substr(0, 44 + 2 * 14700))));
  ReadWhole(cut);
  EXPECT_FALSE(cut.ReadFailed()) << "a file cut short only ends";

  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    SetWaveInSource(SoundFileSource(disk.Path(), loop));
    test::CaptureWindow window;
    testing::internal::CaptureStderr();
    window.StartCapture();
    ASSERT_NE(window.Recorder, nullptr);
    const bool stopped = RunUntil(
        [&] {
          window.FrameDrawn = true;
          return window.Recorder == nullptr;
        },
        3s);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(window.boxes, std::vector<std::string>{"Error: Error-RecordObject: 20"});
    EXPECT_NE(errors.find("zorvane: the sound input failed: " + disk.Path() +
                          ": read error after 0.3 s: Input/output error"),
              std::string::npos)
        << errors;
    EXPECT_EQ(PeakBand(window), kBand) << "the tone played up to the bad part";
  }
}

TEST_F(FileCaptureTest, ARecordingFromTheFreedesktopSoundThemePlaysWithoutAnError) {
  const std::string path = "/usr/share/sounds/freedesktop/stereo/audio-test-signal.oga";
  if (!fs::exists(path))
    GTEST_SKIP() << path << " is not there: install the package sound-theme-freedesktop";
  SetWaveInSource(SoundFileSource(path));
  test::CaptureWindow window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr) << window.boxes.front();
  ASSERT_TRUE(RunUntil(
      [&] {
        window.FrameDrawn = true;
        return window.Recorder == nullptr;
      },
      5s));
  EXPECT_TRUE(window.boxes.empty());
  int loudest = 0;
  for (int band = 0; band < 24; ++band)
    for (int age = 0; age < 24; ++age)
      loudest = std::max<int>(loudest, window.Level(band, age));
  EXPECT_GT(loudest, 50);
}

TEST_F(FileCaptureTest, AFileThatCannotBeOpenedGivesTheOpenFailureBox) {
  SetWaveInSource(SoundFileSource(Path("missing.flac")));
  test::CaptureWindow window;
  testing::internal::CaptureStderr();
  window.StartCapture();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_EQ(window.boxes, std::vector<std::string>{"Zorvane: Nelze otevřít vstupní zařízení"});
  EXPECT_NE(errors.find("missing.flac: No such file or directory"), std::string::npos) << errors;
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The fault suite's sound files and renders, over the built program: every
// format played through a FIFO and standard input by writers that send
// slowly, stall, stop early or hold the pipe open; renders killed with
// SIGKILL at random moments and renders to a full disk, their files read
// back and decoded whole. Every figure is printed as it is measured.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/fault/FaultTest.h"
#include "tests/support/RedPixels.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/VideoFile.h"

namespace zorvane {
namespace {

// Every format the program reads plays from a FIFO and from standard input
// ("--input -") as a writer sends it: slowly, stalling for less than the
// quiet second, stopping early, or holding the pipe open once all is sent.
// Each opens without the open-failure box or a reason on standard error, its
// tone reaches the picture, and at the end of what came capture stops
// without a box.
TEST_F(FaultTest, EveryFormatPlaysThroughAPipeAndStandardInput) {
  // The compressed tones are longer, so that each file holds more than its
  // header parser reads before it plays (a Vorbis parser reads 8 kB, which
  // a few seconds of a pure tone does not fill).
  struct Format {
    const char* what;
    int format;
    int rate;
    double seconds;
  };
  const Format formats[] = {
      {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3.0},
      {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 3.0},
      {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 12.0},
      {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 12.0},
      {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 12.0},
      {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 12.0},
  };
  struct Writer {
    const char* what;
    bool standardInput;
    size_t pieceBytes;
    int pauseMs;
    double stopAt;
    int stallAtHalfMs, holdOpenMs;
  };
  const Writer writers[] = {
      {"a FIFO, slowly", false, 2048, 5, 1.0, 0, 0},
      {"standard input, stalling", true, 8192, 0, 1.0, 600, 0},
      {"a FIFO, stopping early", false, 8192, 0, 0.5, 0, 0},
      {"standard input, held open", true, 0, 0, 1.0, 0, 1500},
  };
  const std::string dir = daemon.Dir();
  const std::string fifo = dir + "/sound.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int played = 0, pairs = 0;
  for (const Format& format : formats) {
    test::ToneFile tone{format.format, format.rate, 1, format.seconds, 150.0, 0.6};
    if (!test::CanWrite(format.format, format.rate, 1))
      continue;
    ASSERT_EQ(test::WriteToneFile(dir + "/tone", tone), "");
    std::ifstream in(dir + "/tone", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(format.what) + " through " + w.what);
      ++pairs;
      auto send = [&](const std::function<bool(const char*, size_t)>& write) {
        const auto end = static_cast<size_t>(static_cast<double>(bytes.size()) * w.stopAt);
        const size_t piece = w.pieceBytes == 0 ? end : w.pieceBytes;
        bool stalled = false;
        for (size_t at = 0; at < end;) {
          if (!stalled && w.stallAtHalfMs > 0 && at >= end / 2) {
            QThread::msleep(static_cast<unsigned long>(w.stallAtHalfMs));
            stalled = true;
          }
          const size_t size = std::min(piece, end - at);
          if (!write(bytes.data() + at, size))
            return;
          at += size;
          QThread::msleep(static_cast<unsigned long>(w.pauseMs));
        }
        QThread::msleep(static_cast<unsigned long>(w.holdOpenMs));
      };
      std::thread writer;
      if (w.standardInput) {
        Start({QStringLiteral("--input"), QStringLiteral("-")});
        send([&](const char* data, size_t size) {
          program.write(data, static_cast<qint64>(size));
          return program.waitForBytesWritten(5000);
        });
        program.closeWriteChannel();
      } else {
        // The program opens the FIFO as it starts; the writer's open waits
        // for it.
        writer = std::thread([&] {
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
          send([&](const char* data, size_t size) {
            return fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size);
          });
          if (fd >= 0)
            ::close(fd);
        });
        Start({QStringLiteral("--input"), QString::fromStdString(fifo)});
      }
      ASSERT_GE(TimeToWindow(), 0);
      const std::optional<xcb_window_t> window = x11.Find(QStringLiteral("Zorvane"));
      ASSERT_TRUE(window.has_value());
      QScreen* screen = QGuiApplication::primaryScreen();
      int red = 0;
      const bool shown = WaitFor(
          [&] {
            red = test::RedPixels(screen->grabWindow(0).toImage().copy(x11.Geometry(*window)));
            return red > 300;
          },
          8000);
      if (writer.joinable())
        writer.join();
      EXPECT_TRUE(shown) << red << " red pixels";
      // What came has played (a second at most past the writer's end),
      // and nothing was boxed or reported.
      QThread::msleep(1500);
      ASSERT_EQ(program.state(), QProcess::Running) << Errors().toStdString();
      EXPECT_EQ(x11.FindAll(QStringLiteral("Zorvane")).size(), 1u)
          << "an open-failure box: " << Errors().toStdString();
      EXPECT_FALSE(x11.Find(QStringLiteral("Error")).has_value()) << "an error box";
      EXPECT_FALSE(Errors().contains(QStringLiteral("cannot open"))) << Errors().toStdString();
      EXPECT_FALSE(Errors().contains(QStringLiteral("failed"))) << Errors().toStdString();
      EndOnSigterm();
      played += !HasFailure();
    }
  }
  std::printf("%d of %d format and writer pairs played through a pipe or standard input\n", played,
              pairs);
}

// A render killed (SIGKILL, as a power loss ends it) at any moment leaves a
// file that plays up to its last piece of a second: MP4 fragments, Matroska
// and WebM clusters. Killed within its first second a render may have
// written no piece yet: then there is no file, or one with only its header. On a full disk
// (a 2 MB tmpfs, where this test may mount one) the render says so, ends
// with status 1 and leaves the part that plays, or nothing.
TEST_F(FaultTest, AKilledRenderOrAFullDiskLeavesAFileThatPlays) {
  const std::string dir = daemon.Dir();
  const std::string input = dir + "/minute.wav";
  ASSERT_EQ(
      test::WriteToneFile(input, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 60.0, 300.0, 0.5}),
      "");
  const char* endings[] = {"mp4", "mkv", "webm"};
  const int kills = EnvInt("ZORVANE_FAULT_RENDER_KILLS", 12);
  const unsigned seed = static_cast<unsigned>(EnvInt("ZORVANE_FAULT_SEED", 2026));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(200, 3000);
  int playing = 0, headerOnly = 0;
  int64_t mostFrames = 0;
  for (int i = 0; i < kills; ++i) {
    const std::string output = dir + "/killed-" + std::to_string(i) + "." + endings[i % 3];
    const int ms = moment(random);
    SCOPED_TRACE(output + " killed after " + std::to_string(ms) + " ms");
    QProcess render;
    render.start(
        QStringLiteral(ZORVANE_PROGRAM),
        {QStringLiteral("--render"), QString::fromStdString(input), QStringLiteral("--output"),
         QString::fromStdString(output), QStringLiteral("--quiet")});
    ASSERT_TRUE(render.waitForStarted(5000));
    QThread::msleep(static_cast<unsigned long>(ms));
    ::kill(static_cast<pid_t>(render.processId()), SIGKILL);
    ASSERT_TRUE(render.waitForFinished(5000));
    const test::VideoFileContents video = test::ReadVideoFile(output);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(output, error);
    if (!video.opened || video.videoFrames == 0) {
      // No piece yet: no file, or a header of a few hundred bytes to a few kB.
      if (!error) {
        EXPECT_LT(bytes, 20000u) << video.error;
      }
      ++headerOnly;
      continue;
    }
    // The sound comes with the pictures (the first piece may hold a single
    // frame, the encoder's look-ahead holding the rest).
    if (video.videoFrames > 60) {
      EXPECT_GT(video.soundSeconds, 1.0);
    }
    // Every frame there, one after the other; at the cut the B-frames
    // that the next piece would have held (three at most, the encoder's
    // run of B-frames) are missing.
    EXPECT_NEAR(video.lastFrameSeconds - video.firstFrameSeconds,
                static_cast<double>(video.videoFrames - 1) / 30.0, 3.5 / 30.0);
    mostFrames = std::max(mostFrames, video.videoFrames);
    ++playing;
  }
  std::printf(
      "killed renders (seed %u): %d of %d play (%lld frames at most), %d held only their "
      "header\n",
      seed, playing, kills, static_cast<long long>(mostFrames), headerOnly);
  EXPECT_EQ(playing + headerOnly, kills);
  EXPECT_GE(playing, kills / 2);

  const std::string small = dir + "/small";
  std::filesystem::create_directories(small);
  if (::mount("zvsmall", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
    std::printf("note: no full-disk render: cannot mount a tmpfs here (%s)\n",
                std::strerror(errno));
    return;
  }
  for (const char* ending : endings) {
    const std::string output = small + "/full." + ending;
    SCOPED_TRACE(output);
    QProcess render;
    render.start(QStringLiteral(ZORVANE_PROGRAM),
                 {QStringLiteral("--render"), QString::fromStdString(input),
                  QStringLiteral("--output"), QString::fromStdString(output),
                  QStringLiteral("--size"), QStringLiteral("1280x720"), QStringLiteral("--quiet")});
    ASSERT_TRUE(render.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(render.readAllStandardError());
    EXPECT_EQ(render.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("No space left on device"))) << said.toStdString();
    const test::VideoFileContents video = test::ReadVideoFile(output);
    if (std::filesystem::exists(output)) {
      EXPECT_TRUE(video.opened) << video.error;
      EXPECT_GT(video.videoFrames, 0);
      // Every frame there, one after the other; as for a killed render, the
      // B-frames the piece that did not fit would have held (three at most)
      // are missing at the cut.
      EXPECT_NEAR(video.lastFrameSeconds - video.firstFrameSeconds,
                  static_cast<double>(video.videoFrames - 1) / 30.0, 3.5 / 30.0);
    }
    std::printf("full disk, %s: %s, %lld frames play\n", ending,
                std::filesystem::exists(output) ? "the playable part kept" : "no file left",
                static_cast<long long>(video.videoFrames));
    std::filesystem::remove(output);
  }
  ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace zorvane

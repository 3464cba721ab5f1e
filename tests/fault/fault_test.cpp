// SPDX-License-Identifier: GPL-3.0-or-later
// The fault suite over the built program, on this test's virtual X server
// beside a private sound server (PulseAudio, or PipeWire with pipewire-pulse:
// ZORVANE_TEST_SERVER, one CTest copy each). Each case stops, kills or
// restarts the server, kills the program's stream or removes its source, and
// measures what a user would notice: how long the window takes to show and
// the program to end on SIGTERM with the server stopped, the box and the
// reason on standard error when the input cannot be opened, how soon capture
// comes back (with one box per loss) after the server or the source returns,
// the resident memory over server restarts and full-screen switches, and (in
// the ThreadSanitizer build) that the kill cycles give no report. Every
// figure is printed as it is measured.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"
#include "tests/support/RedPixels.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/VideoFile.h"
#include "tests/support/WaitFor.h"

namespace zorvane {
namespace {

using test::PulseDaemon;
using test::X11Windows;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  return test::WaitFor(done, timeoutMs, 10);
}

// The process's resident memory in kB (VmRSS), 0 when it is gone.
long ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

// Whether the ThreadSanitizer build runs: its program is slower, so the
// cycles that only measure time and memory are left to the plain build.
bool UnderThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ASSERT_TRUE(x11.Connected());
  }
  void TearDown() override {
    daemon.Continue();
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }

  void Start(const QStringList& arguments = {}) {
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  // Milliseconds from now until the main window is on the screen; -1 if it
  // does not come.
  qint64 TimeToWindow(int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    if (!WaitFor([&] { return x11.Find(QStringLiteral("Zorvane")).has_value(); }, timeoutMs))
      return -1;
    return clock.elapsed();
  }
  // SIGTERM, then the milliseconds until the program has ended.
  qint64 TimeToEndOnSigterm() {
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(15000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    return elapsed;
  }
  QString Errors() {
    program.waitForReadyRead(10);
    errors += QString::fromLocal8Bit(program.readAllStandardError());
    return errors;
  }
  // The program records: its stream is on the server and running.
  bool Recording() {
    const std::string outputs = daemon.Pactl("list source-outputs");
    return outputs.find("Zorvane") != std::string::npos &&
           outputs.find("Corked: no") != std::string::npos;
  }
  bool WaitRecording(int timeoutMs = 10000) {
    return WaitFor([&] { return Recording(); }, timeoutMs);
  }
  // Waits for the box titled `title` and answers it with Return.
  bool CloseBox(const QString& title, int timeoutMs = 10000) {
    std::optional<xcb_window_t> box;
    if (!WaitFor([&] { return (box = x11.Find(title)).has_value(); }, timeoutMs))
      return false;
    x11.TypeKey(*box, X11Windows::kReturn);
    return WaitFor([&] { return !x11.Find(title).has_value(); }, timeoutMs);
  }
  // One server cycle: killed while recording, the box closed, the server
  // back; the milliseconds from its answering until capture runs again.
  qint64 ServerCycle() {
    daemon.Kill();
    EXPECT_TRUE(CloseBox(QStringLiteral("Error")));
    EXPECT_TRUE(daemon.Restart()) << daemon.Log();
    return MillisecondsUntilRecording();
  }
  // The milliseconds from now until capture runs again. One loss, one box:
  // none is up once capture is back (which takes the box closed and a
  // reading of the sources, time for a second box to come).
  qint64 MillisecondsUntilRecording() {
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitRecording());
    const qint64 back = clock.elapsed();
    EXPECT_FALSE(x11.Find(QStringLiteral("Error")).has_value()) << "a second box";
    // The open-failure box has the program's title.
    EXPECT_EQ(x11.FindAll(QStringLiteral("Zorvane")).size(), 1u) << "an open-failure box";
    return back;
  }
  // One stream cycle: the program's recording stream killed as a volume
  // control kills it, the box closed, capture back.
  qint64 StreamCycle() {
    EXPECT_EQ(daemon.KillRecordings(), 1);
    EXPECT_TRUE(CloseBox(QStringLiteral("Error")));
    return MillisecondsUntilRecording();
  }

  PulseDaemon daemon;
  X11Windows x11;
  QProcess program;
  QString errors;
};

// A stopped server (SIGSTOP: it accepts connections and answers nothing)
// must not hold up the window, nor the end on SIGTERM, also when the signal
// comes while the input is still being opened.
TEST_F(FaultTest, AStoppedServerDelaysNeitherTheWindowNorTheEndOnSigterm) {
  Start();
  const qint64 running = TimeToWindow();
  ASSERT_GE(running, 0);
  TimeToEndOnSigterm();

  daemon.Suspend();
  Start();
  const qint64 stopped = TimeToWindow();
  ASSERT_GE(stopped, 0);
  std::printf("time to the window: %lld ms with the server running, %lld ms stopped\n",
              static_cast<long long>(running), static_cast<long long>(stopped));
  // Waiting for the server held it up by two seconds and more.
  EXPECT_LT(stopped, running + 700);
  EXPECT_LT(stopped, 1500);
  const qint64 end = TimeToEndOnSigterm();

  // The signal half a second after the start, the open still waiting.
  Start();
  QThread::msleep(500);
  const qint64 early = TimeToEndOnSigterm();
  std::printf(
      "SIGTERM to the end, the server stopped: %lld ms with the window up, %lld ms "
      "half a second after the start\n",
      static_cast<long long>(end), static_cast<long long>(early));
  EXPECT_LT(end, 1000);
  EXPECT_LT(early, 1000);
}

// The open-failure box, and why on standard error: no server, a stopped one,
// a source the server does not have.
TEST_F(FaultTest, AnInputThatCannotBeOpenedGivesTheBoxAndTheReasonOnStandardError) {
  struct Case {
    const char* what;
    std::function<void()> before;
    QStringList arguments;
    const char* reason;
  };
  const Case cases[] = {
      {"no such source",
       [] {},
       {QStringLiteral("--input"), QStringLiteral("zvnosuchsource")},
       "no source named \"zvnosuchsource\""},
      {"server stopped", [&] { daemon.Suspend(); }, {}, "did not answer in time"},
      {"no server", [&] { daemon.Kill(); }, {}, "no sound server answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    c.before();
    QElapsedTimer clock;
    clock.start();
    Start(c.arguments);
    ASSERT_GE(TimeToWindow(), 0);
    // The box has the program's title too: two windows named "Zorvane".
    EXPECT_TRUE(WaitFor([&] { return x11.FindAll(QStringLiteral("Zorvane")).size() == 2; }));
    // A stopped server is given up on within the open's deadline.
    const qint64 box = clock.elapsed();
    std::printf("%s: the box %lld ms after the start\n", c.what, static_cast<long long>(box));
    EXPECT_LT(box, 2000);
    EXPECT_TRUE(WaitFor([&] { return Errors().contains(QString::fromUtf8(c.reason)); }, 5000))
        << Errors().toStdString();
    EXPECT_TRUE(Errors().contains(QStringLiteral("zorvane: cannot open the sound input: ")))
        << Errors().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    TimeToEndOnSigterm();
  }
}

// After the server died and its box was closed, capture comes back by itself
// within a second of the server's answering again; the same for a stream the
// server killed, and for a source chosen by name that went and came back.
TEST_F(FaultTest, CaptureComesBackByItselfAfterTheServerTheStreamOrTheSourceReturns) {
  Start();
  ASSERT_GE(TimeToWindow(), 0);
  ASSERT_TRUE(WaitRecording());
  const qint64 server = ServerCycle();
  const qint64 stream = StreamCycle();
  TimeToEndOnSigterm();

  const std::string made = daemon.AddSilentSource("zvmic");
  ASSERT_FALSE(made.empty());
  Start({QStringLiteral("--input"), QStringLiteral("zvmic")});
  ASSERT_GE(TimeToWindow(), 0);
  ASSERT_TRUE(WaitRecording());
  daemon.Pactl("unload-module " + made);
  EXPECT_TRUE(CloseBox(QStringLiteral("Error")));
  QThread::msleep(600);  // watching, the source still gone
  EXPECT_FALSE(Recording());
  ASSERT_FALSE(daemon.AddSilentSource("zvmic").empty());
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(WaitRecording());
  const qint64 source = clock.elapsed();
  std::printf("capture back after: the server %lld ms, the stream %lld ms, the source %lld ms\n",
              static_cast<long long>(server), static_cast<long long>(stream),
              static_cast<long long>(source));
  // One second, and what asking the server from outside costs.
  EXPECT_LT(server, 1500);
  EXPECT_LT(stream, 1500);
  EXPECT_LT(source, 1500);
  TimeToEndOnSigterm();
}

// Capture comes back after every one of many server kills and restarts
// (ZORVANE_FAULT_RECONNECTS, 200 by default): the server may list the source
// again a moment before it lets a stream record from it, and an open it
// refuses then must neither end the reconnecting nor bring a second box.
TEST_F(FaultTest, CaptureComesBackAfterEveryOneOfManyServerRestarts) {
  if (UnderThreadSanitizer())
    GTEST_SKIP() << "the kill cycles cover the instrumented program";
  const int cycles = EnvInt("ZORVANE_FAULT_RECONNECTS", 200);
  Start();
  ASSERT_GE(TimeToWindow(), 0);
  ASSERT_TRUE(WaitRecording());
  int back = 0;
  qint64 slowest = 0, total = 0;
  for (int i = 0; i < cycles && !HasFailure(); ++i) {
    const qint64 ms = ServerCycle();
    if (HasFailure())
      ADD_FAILURE() << "cycle " << i << ": " << Errors().toStdString();
    else
      ++back;
    slowest = std::max(slowest, ms);
    total += ms;
  }
  std::printf("capture back after %d of %d server restarts; %lld ms on average, %lld ms at most\n",
              back, cycles, static_cast<long long>(back ? total / back : 0),
              static_cast<long long>(slowest));
  EXPECT_EQ(back, cycles);
  EXPECT_EQ(program.state(), QProcess::Running);
  TimeToEndOnSigterm();
}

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
      errors.clear();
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
      TimeToEndOnSigterm();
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
    // that the next piece would have held (two at most) are missing.
    EXPECT_NEAR(video.lastFrameSeconds - video.firstFrameSeconds,
                static_cast<double>(video.videoFrames - 1) / 30.0, 0.1);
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
      // Every frame there, one after the other.
      EXPECT_NEAR(video.lastFrameSeconds - video.firstFrameSeconds,
                  static_cast<double>(video.videoFrames - 1) / 30.0, 0.05);
    }
    std::printf("full disk, %s: %s, %lld frames play\n", ending,
                std::filesystem::exists(output) ? "the playable part kept" : "no file left",
                static_cast<long long>(video.videoFrames));
    std::filesystem::remove(output);
  }
  ::umount2(small.c_str(), MNT_DETACH);
}

// Resident memory stays flat over server restarts: after ten cycles to warm
// up, ZORVANE_FAULT_CYCLES more (100 on PulseAudio, 40 on PipeWire) may add
// less than 0.5 MB per 100, 5 kB a reconnect. The program's side of a
// reconnect is the same on both servers and 40 cycles on PipeWire measured
// 0 to 10 kB per 100, while a 6 kB leak a reconnect showed as 630 kB per
// 100: fewer of the dearer PipeWire cycles (four processes started each
// time) still catch a leak.
TEST_F(FaultTest, ResidentMemoryStaysFlatOverServerRestarts) {
  if (UnderThreadSanitizer())
    GTEST_SKIP() << "memory is measured in the plain build";
  const int cycles =
      EnvInt("ZORVANE_FAULT_CYCLES", daemon.Kind() == test::SoundServer::PipeWire ? 40 : 100);
  Start();
  ASSERT_GE(TimeToWindow(), 0);
  ASSERT_TRUE(WaitRecording());
  qint64 slowest = 0;
  for (int i = 0; i < 10; ++i)
    slowest = std::max(slowest, ServerCycle());
  const long warm = ResidentKb(program.processId());
  for (int i = 0; i < cycles && !HasFailure(); ++i)
    slowest = std::max(slowest, ServerCycle());
  const long end = ResidentKb(program.processId());
  const double per100 = static_cast<double>(end - warm) * 100.0 / cycles;
  std::printf(
      "resident memory: %ld kB after 10 server restarts, %ld kB after %d more "
      "(%.0f kB per 100); slowest reconnect %lld ms\n",
      warm, end, cycles, per100, static_cast<long long>(slowest));
  EXPECT_LT(per100, 512.0);
  EXPECT_LT(slowest, 1500);
  EXPECT_TRUE(Errors().isEmpty() || !Errors().contains(QStringLiteral("Sanitizer")));
  TimeToEndOnSigterm();
}

// Full-screen switches (Alt+Enter, typed through the XTEST extension as a
// user types them) each make a new native window and GL context; memory may
// grow over the first ones (Mesa's caches) but levels off.
TEST_F(FaultTest, ResidentMemoryLevelsOffOverFullScreenSwitches) {
  if (UnderThreadSanitizer())
    GTEST_SKIP() << "memory is measured in the plain build";
  const int switches = EnvInt("ZORVANE_FAULT_SWITCHES", 60);
  Start();
  ASSERT_GE(TimeToWindow(), 0);
  std::vector<long> resident;
  for (int i = 0; i < switches && !HasFailure(); ++i) {
    // Full screen covers the screen; back in a window it is 640 x 480 again.
    const bool full = i % 2 == 0;
    auto switched = [&](int timeoutMs) {
      return WaitFor(
          [&] {
            const std::optional<xcb_window_t> now = x11.Find(QStringLiteral("Zorvane"));
            return now && (x11.Geometry(*now).width() > 640) == full;
          },
          timeoutMs);
    };
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      // A recorder error box that a switch brings is answered as a user
      // would, so that the keys reach the main window.
      while (x11.Find(QStringLiteral("Error")))
        CloseBox(QStringLiteral("Error"));
      const std::optional<xcb_window_t> window = x11.Find(QStringLiteral("Zorvane"));
      ASSERT_TRUE(window.has_value());
      // Without a window manager the keyboard follows the pointer.
      const QRect place = x11.Geometry(*window);
      ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(place.center().x()),
                                   QString::number(place.center().y()), QStringLiteral("key"),
                                   QStringLiteral("alt+Return")}),
                0);
      done = switched(3000);
    }
    EXPECT_TRUE(done) << "switch " << i;
    // Measured back in the window, so every figure has the same surfaces.
    if (!full) {
      QThread::msleep(800);  // settled, as a user would look
      resident.push_back(ResidentKb(program.processId()));
    }
  }
  ASSERT_GE(resident.size(), 12u);
  const long first = resident.front(), tenth = resident[9], end = resident.back();
  std::printf(
      "resident memory back in the window after full screen: %ld kB after the first "
      "time, %ld kB after 10, %ld kB after %zu\n",
      first, tenth, end, resident.size());
  EXPECT_LT(end - tenth, 4096) << "still growing after ten";
  TimeToEndOnSigterm();
}

// A failed write of the source list is an error, not a success.
TEST_F(FaultTest, ListInputsToAFullDeviceExitsNonZeroWithAMessage) {
  program.setStandardOutputFile(QStringLiteral("/dev/full"));
  program.start(QStringLiteral(ZORVANE_PROGRAM), {QStringLiteral("--list-inputs")});
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError())
                  .contains(QStringLiteral("cannot write the list of sources")));
}

// Server kills and stream kills with capture coming back each time; under
// ThreadSanitizer the program must report nothing (its reports go to
// standard error and end it: halt_on_error).
TEST_F(FaultTest, KillCyclesOfServerAndStreamLeaveNoReport) {
  const int cycles = EnvInt("ZORVANE_FAULT_KILLS", 3);
  Start();
  ASSERT_GE(TimeToWindow(30000), 0);
  ASSERT_TRUE(WaitRecording(30000));
  for (int i = 0; i < cycles && !HasFailure(); ++i) {
    ServerCycle();
    StreamCycle();
  }
  EXPECT_EQ(program.state(), QProcess::Running);
  TimeToEndOnSigterm();
  EXPECT_FALSE(Errors().contains(QStringLiteral("ThreadSanitizer"))) << Errors().toStdString();
  EXPECT_FALSE(Errors().contains(QStringLiteral("Sanitizer"))) << Errors().toStdString();
}

}  // namespace
}  // namespace zorvane

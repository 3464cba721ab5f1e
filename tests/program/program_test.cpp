// The built program as a user starts it, on this test's virtual X server,
// with a private sound server (PulseAudio or PipeWire) playing a tone: its
// window appears and draws the tone's columns; "autor" brings the credits box
// first; Escape and SIGTERM end it with exit status 0; a sound server that
// dies leaves it running with an error box. The command line: it records the
// server's default source, "--input monitor" what the default output plays
// (following a new default output), "--input FILE.wav" the file; a missing or
// damaged file or an unknown source brings the open-failure box;
// "--list-inputs" prints the sources; a wrong option ends it with status 2
// and the usage, without a window.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"
#include "tests/support/RedPixels.h"
#include "tests/support/WavBytes.h"

namespace zorvane {
namespace {

using test::PulseDaemon;
using test::RedPixels;
using test::X11Windows;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QThread::msleep(20);
  }
  return true;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ASSERT_TRUE(x11.Connected());
  }
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }

  void Start(const QStringList& arguments = {}) {
    // Standard output passes through; standard error is kept for the check.
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  // The main window, once it is on the screen.
  xcb_window_t MainWindow() {
    std::optional<xcb_window_t> found;
    EXPECT_TRUE(WaitFor([&] { return (found = x11.Find(QStringLiteral("Zorvane"))).has_value(); }));
    return found.value_or(0);
  }
  void ExpectCleanExit() {
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
  }

  // Whether the main window's picture gains the red columns of the 150 Hz
  // tone that `play` starts.
  bool ShowsTheTone(const std::function<void()>& play) {
    const xcb_window_t window = MainWindow();
    if (window == 0)
      return false;
    const QRect place = x11.Geometry(window);
    QScreen* screen = QGuiApplication::primaryScreen();
    QThread::msleep(500);  // capture running, the quiet picture settled
    const int quiet = RedPixels(screen->grabWindow(0).toImage().copy(place));
    play();
    int loud = 0;
    const bool shown = WaitFor([&] {
      loud = RedPixels(screen->grabWindow(0).toImage().copy(place));
      return loud > quiet + 300;
    });
    EXPECT_TRUE(shown) << "red pixels: " << quiet << " quiet, " << loud << " with the tone";
    return shown;
  }
  // A silent input source, made the server's default, so only the source
  // the program is told to record can bring the tone.
  void MakeSilentInputTheDefault() {
    daemon.AddSilentSource("zvmic");
    daemon.Pactl("set-default-source zvmic");
  }
  // Runs the program to its end with `arguments`; its standard output.
  QString RunToEnd(const QStringList& arguments) {
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForFinished(15000));
    return QString::fromLocal8Bit(program.readAllStandardOutput());
  }
  std::string WriteFile(const std::string& name, const test::Bytes& bytes) {
    const std::string path = daemon.Dir() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static constexpr double kToneHz = 150.0;

  PulseDaemon daemon;
  X11Windows x11;
  QProcess program;
};

TEST_F(ProgramTest, DrawsTheTonesColumnsAndEscapeEndsItWithStatusZero) {
  Start();
  const xcb_window_t window = MainWindow();
  ASSERT_NE(window, 0u);
  const QRect place = x11.Geometry(window);
  EXPECT_EQ(place.size(), QSize(640, 480));
  EXPECT_GE(place.x(), 50);
  EXPECT_GE(place.y(), 50);

  QScreen* screen = QGuiApplication::primaryScreen();
  const int quiet = RedPixels(screen->grabWindow(0).toImage().copy(place));
  // 150 Hz: FFT bin 14, a band of the 24 x 24 grid; loud and steady.
  daemon.Play(test::Sine(150.0, 20000.0, 8.0));
  int loud = 0;
  EXPECT_TRUE(WaitFor([&] {
    loud = RedPixels(screen->grabWindow(0).toImage().copy(place));
    return loud > quiet + 300;
  })) << "red pixels: "
      << quiet << " quiet, " << loud << " with the tone";
  EXPECT_EQ(program.state(), QProcess::Running);

  x11.TypeKey(window, X11Windows::kEscape);
  ExpectCleanExit();
}

TEST_F(ProgramTest, AutorShowsTheCreditsBoxBeforeTheMainWindow) {
  Start({QStringLiteral("autor")});
  std::optional<xcb_window_t> box;
  ASSERT_TRUE(WaitFor([&] { return (box = x11.Find(QStringLiteral("Information"))).has_value(); }));
  EXPECT_FALSE(x11.Find(QStringLiteral("Zorvane")).has_value());
  x11.TypeKey(*box, X11Windows::kReturn);
  ASSERT_NE(MainWindow(), 0u);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, SigtermEndsItCleanly) {
  Start();
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(500);  // capture running
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, AKilledSoundServerLeavesItRunningWithAnErrorBox) {
  Start();
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(500);
  daemon.Kill();
  EXPECT_TRUE(WaitFor([&] { return x11.Find(QStringLiteral("Error")).has_value(); }));
  QThread::msleep(300);
  EXPECT_EQ(program.state(), QProcess::Running);
  EXPECT_TRUE(x11.Find(QStringLiteral("Zorvane")).has_value());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, RecordsTheServersDefaultSourceWhenItIsTheSecond) {
  daemon.Pactl("load-module module-null-sink sink_name=zvother rate=44100 channels=1");
  daemon.Pactl("set-default-source zvother.monitor");
  Start();
  EXPECT_TRUE(ShowsTheTone([&] { daemon.PlayTo("zvother", test::Sine(kToneHz, 20000.0, 8.0)); }));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, InputMonitorRecordsWhatTheDefaultOutputPlays) {
  MakeSilentInputTheDefault();
  Start({QStringLiteral("--input"), QStringLiteral("monitor")});
  EXPECT_TRUE(ShowsTheTone([&] { daemon.Play(test::Sine(kToneHz, 20000.0, 8.0)); }));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

// A new default output: "--input monitor" records what the new one plays.
TEST_F(ProgramTest, InputMonitorFollowsTheDefaultOutput) {
  MakeSilentInputTheDefault();
  daemon.Pactl("load-module module-null-sink sink_name=zvother rate=44100 channels=1");
  Start({QStringLiteral("--input"), QStringLiteral("monitor")});
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(300);  // capture running on the first output's monitor
  daemon.Pactl("set-default-sink zvother");
  EXPECT_TRUE(ShowsTheTone([&] { daemon.PlayTo("zvother", test::Sine(kToneHz, 20000.0, 8.0)); }));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, InputWavFileShowsTheFilesTone) {
  MakeSilentInputTheDefault();
  // Two seconds of silence first, so the picture is quiet before the tone.
  std::vector<int16_t> samples(2 * PulseDaemon::kRate, 0);
  const std::vector<int16_t> tone = test::Sine(kToneHz, 20000.0, 8.0);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const std::string path = WriteFile("tone.wav", test::MakeWav({}, samples));
  Start({QStringLiteral("--input"), QString::fromStdString(path)});
  EXPECT_TRUE(ShowsTheTone([] {}));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, AMissingOrDamagedWavFileOrAnUnknownSourceGivesTheOpenFailureBox) {
  test::Bytes damaged = test::MakeWav({}, std::vector<int16_t>(1000, 0));
  damaged[8] = 'X';  // not a WAVE file any more
  const std::string inputs[] = {daemon.Dir() + "/missing.wav", WriteFile("damaged.wav", damaged),
                                "zvnosuchsource"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    Start({QStringLiteral("--input"), QString::fromStdString(input)});
    // The box has the program's title too: two windows named "Zorvane".
    EXPECT_TRUE(WaitFor([&] { return x11.FindAll(QStringLiteral("Zorvane")).size() == 2; }));
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ExpectCleanExit();
  }
}

TEST_F(ProgramTest, ListInputsPrintsInputsThenMonitorsAndExitsZero) {
  MakeSilentInputTheDefault();
  const QString out = RunToEnd({QStringLiteral("--list-inputs")});
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << out.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("zvmic\t"))) << out.toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" (default)"))) << out.toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("zvsink.monitor\tMonitor: ")))
      << out.toStdString();
  EXPECT_FALSE(x11.Find(QStringLiteral("Zorvane")).has_value());
}

TEST_F(ProgramTest, AWrongCommandLineExitsTwoWithTheUsageAndNoWindow) {
  const QStringList wrong[] = {{QStringLiteral("--bogus")},
                               {QStringLiteral("--input")},
                               {QStringLiteral("autor"), QStringLiteral("extra")}};
  for (const QStringList& arguments : wrong) {
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
    const QString out = RunToEnd(arguments);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(out.isEmpty());
    const QStringList lines = errors.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(arguments.last())) << errors.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Usage: "))) << errors.toStdString();
    EXPECT_FALSE(x11.Find(QStringLiteral("Zorvane")).has_value());
  }
}

TEST_F(ProgramTest, HelpAndVersionPrintAndExitZero) {
  EXPECT_TRUE(RunToEnd({QStringLiteral("--help")}).startsWith(QStringLiteral("Usage: ")));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(RunToEnd({QStringLiteral("--version")}).startsWith(QStringLiteral("zorvane ")));
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace zorvane

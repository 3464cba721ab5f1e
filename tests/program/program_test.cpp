// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a user starts it, on this test's virtual X server,
// with a private sound server (PulseAudio or PipeWire) playing a tone: its
// window appears and draws the tone's columns; "autor" brings the credits box
// first; Escape and SIGTERM end it with exit status 0; a sound server that
// dies leaves it running with an error box. The command line: it records the
// server's default source, "--input monitor" what the default output plays
// (following a new default output), the source kept in the settings unless
// "--input" names another, "--input FILE" a sound file to its end; a
// file that cannot be played (each kind of failure) or an unknown source
// brings the open-failure box and its reason on standard error, in bounded
// time; a file of nearly 2 GB is streamed, with the window at once and memory
// flat; "--list-inputs" prints the sources; a wrong option ends it with
// status 2 and the usage, without a window; an argument it does not know is
// ignored with a line on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/capture/MonitorRecording.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/RedPixels.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WavBytes.h"

namespace zorvane {
namespace {

using test::WaitFor;

using test::RedPixels;
using test::X11Windows;

class ProgramTest : public test::ProgramFixture {
 protected:
  // The main window, once it is on the screen at its place: shown, it moves
  // clear of the screen's corner (no window manager places it here).
  xcb_window_t MainWindow() {
    std::optional<xcb_window_t> found;
    EXPECT_TRUE(WaitFor([&] {
      found = x11.Find(QStringLiteral("Zorvane"));
      return found && x11.Geometry(*found).x() >= 50 && x11.Geometry(*found).y() >= 50;
    }));
    return found.value_or(0);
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

// --labels starts the program with "Popisky" on: the scales, the legend and
// the peak line in grey text over the picture; key I takes them away.
TEST_F(ProgramTest, LabelsFromTheCommandLineAndKeyITakesThemAway) {
  Start({QStringLiteral("--labels")});
  const xcb_window_t window = MainWindow();
  ASSERT_NE(window, 0u);
  const QRect place = x11.Geometry(window);
  // Grey text above the banner's line.
  const auto greyText = [&] {
    return test::GreyPixels(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(place),
                            60, 30);
  };
  daemon.Play(test::Sine(kToneHz, 20000.0, 8.0));
  int shown = 0;
  EXPECT_TRUE(WaitFor([&] { return (shown = greyText()) > 400; })) << shown;
  x11.TypeKey(window, 'i');
  int hidden = shown;
  EXPECT_TRUE(WaitFor([&] { return (hidden = greyText()) < 40; })) << hidden;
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
  EndOnSigterm();
}

// SIGTERM while the credits box waits for its OK: the box goes and the
// program ends with status 0 before the main window is shown.
TEST_F(ProgramTest, SigtermDuringTheCreditsBoxEndsIt) {
  Start({QStringLiteral("autor")});
  ASSERT_TRUE(WaitFor([&] { return x11.Find(QStringLiteral("Information")).has_value(); }));
  const qint64 ended = EndOnSigterm();
  std::printf("ended %lld ms after SIGTERM during the credits box\n",
              static_cast<long long>(ended));
}

TEST_F(ProgramTest, SigtermEndsItCleanly) {
  Start();
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(500);  // capture running
  EndOnSigterm();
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
  EndOnSigterm();
}

TEST_F(ProgramTest, RecordsTheServersDefaultSourceWhenItIsTheSecond) {
  daemon.Pactl("load-module module-null-sink sink_name=zvother rate=44100 channels=1");
  daemon.Pactl("set-default-source zvother.monitor");
  Start();
  EXPECT_TRUE(ShowsTheTone([&] { daemon.PlayTo("zvother", test::Sine(kToneHz, 20000.0, 8.0)); }));
  EndOnSigterm();
}

TEST_F(ProgramTest, InputMonitorRecordsWhatTheDefaultOutputPlays) {
  MakeSilentInputTheDefault();
  Start({QStringLiteral("--input"), QStringLiteral("monitor")});
  EXPECT_TRUE(ShowsTheTone([&] { daemon.Play(test::Sine(kToneHz, 20000.0, 8.0)); }));
  EndOnSigterm();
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
  EndOnSigterm();
}

// The source kept with "Uložit nastavení" is recorded at the next start when
// the command line names none, and "--input" comes over it ("--input
// default" too); a kept value that names no source is said on standard error
// and the default input is recorded. Only the source the row expects brings
// the tone.
TEST_F(ProgramTest, TheSavedSourceIsRecordedUnlessTheCommandLineNamesOne) {
  const struct Row {
    const char* name;
    const char* saved;      // TSpecF/Zdroj in the settings file
    const char* defaultIn;  // the server's default input
    QStringList arguments;
    bool badEntry;  // a line on standard error for the kept value
  } rows[] = {
      {"a named source", "name:zvsink.monitor", "zvmic", {}, false},
      {"the default output's monitor", "monitor", "zvmic", {}, false},
      {"the command line's over it",
       "name:zvmic",
       "zvmic",
       {QStringLiteral("--input"), QStringLiteral("zvsink.monitor")},
       false},
      {"the command line's default input over it",
       "name:zvmic",
       "zvsink.monitor",
       {QStringLiteral("--input"), QStringLiteral("default")},
       false},
      {"no such value", "name:", "zvsink.monitor", {}, true},
      {"an unknown word", "zvmic", "zvsink.monitor", {}, true},
  };
  daemon.AddSilentSource("zvmic");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("zorvane")));
    std::ofstream(config.filePath(QStringLiteral("zorvane/zorvane.conf")).toStdString())
        << "[TSpecF]\nZdroj=" << row.saved << "\n";
    daemon.Pactl(std::string("set-default-source ") + row.defaultIn);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(environment);
    Start(row.arguments);
    EXPECT_TRUE(ShowsTheTone([&] { daemon.Play(test::Sine(kToneHz, 20000.0, 3.0)); }));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(errors.contains(QStringLiteral("TSpecF/Zdroj")), row.badEntry)
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    // The next row starts on a quiet server.
    EXPECT_TRUE(daemon.WaitPlayed(std::chrono::seconds(10)));
  }
}

TEST_F(ProgramTest, InputSoundFileShowsItsToneAndStopsQuietlyAtItsEnd) {
  MakeSilentInputTheDefault();
  // Two seconds of silence first, so the picture is quiet before the tone.
  test::ToneFile tone;
  tone.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  tone.rate = 48000;
  tone.channels = 2;
  tone.leadSeconds = 2.0;
  tone.seconds = 2.5;
  tone.hz = kToneHz;
  tone.amplitude = 0.6;
  const std::string path = daemon.Dir() + "/tone.ogg";
  ASSERT_EQ(test::WriteToneFile(path, tone), "");
  Start({QStringLiteral("--input"), QString::fromStdString(path)});
  ASSERT_TRUE(ShowsTheTone([] {}));
  // Past the end: no box, the last picture stays.
  QThread::msleep(3500);
  EXPECT_EQ(x11.FindAll(QStringLiteral("Zorvane")).size(), 1u);
  EXPECT_FALSE(x11.Find(QStringLiteral("Error")).has_value());
  const QRect place = x11.Geometry(MainWindow());
  EXPECT_GT(RedPixels(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(place)), 300);
  EndOnSigterm();
}

// The file is heard through the server's default output, its null sink,
// whose monitor hears its tone; with "--mute" it is drawn and not heard, and
// a render to a video file plays nothing either.
TEST_F(ProgramTest, InputSoundFileIsHeardUnlessMutedOrRendered) {
  test::ToneFile tone;
  tone.seconds = 1.5;
  tone.hz = kToneHz;
  tone.amplitude = 0.5;
  const std::string path = daemon.Dir() + "/heard.wav";
  ASSERT_EQ(test::WriteToneFile(path, tone), "");
  const QString input = QString::fromStdString(path);
  struct Case {
    const char* what;
    QStringList arguments;
    bool heard;
  };
  const std::vector<Case> cases = {
      {"heard", {QStringLiteral("--input"), input}, true},
      {"--mute", {QStringLiteral("--input"), input, QStringLiteral("--mute")}, false},
      {"--render",
       {QStringLiteral("--render"), input, QStringLiteral("--output"),
        QString::fromStdString(daemon.Dir() + "/heard.mp4")},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MonitorRecording monitor(test::PulseDaemon::kSink);
    ASSERT_TRUE(monitor.Ready()) << monitor.Failure();
    ASSERT_TRUE(WaitFor([&] { return monitor.Count() > test::PulseDaemon::kRate / 5; }, 3000))
        << "the monitor's sound does not flow";
    Start(c.arguments);
    const bool render = c.arguments.first() == QStringLiteral("--render");
    if (!render) {
      ASSERT_NE(MainWindow(), 0u);
    }
    if (c.heard) {
      EXPECT_TRUE(WaitFor([&] { return monitor.PeakSince(0) > 12000; }, 4000))
          << "peak " << monitor.PeakSince(0);
    } else {
      QThread::msleep(2500);
      EXPECT_LT(monitor.PeakSince(0), 100);
    }
    if (render) {
      ASSERT_TRUE(program.waitForFinished(30000));
      EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
      EXPECT_LT(monitor.PeakSince(0), 100);
    } else {
      EndOnSigterm();
    }
  }
}

TEST_F(ProgramTest, WhatCannotBePlayedGivesTheOpenFailureBoxAndItsReasonInBoundedTime) {
  test::ToneFile tone;
  tone.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  const std::string flac = daemon.Dir() + "/good.flac";
  ASSERT_EQ(test::WriteToneFile(flac, tone), "");
  std::ifstream in(flac, std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), {}};
  const std::string fifo = daemon.Dir() + "/silent.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = daemon.Dir() + "/folder.flac";
  std::filesystem::create_directories(folder);
  auto text = [&](const std::string& name, const std::string& bytes) {
    return WriteFile(name, test::Bytes(bytes.begin(), bytes.end()));
  };
  struct Row {
    const char* what;
    std::string input;
    const char* reason;  // on standard error
  };
  std::vector<Row> rows = {
      {"missing", daemon.Dir() + "/missing.wav", "No such file or directory"},
      {"not audio", text("notes.txt", "Some words, no sound.\n"), "Format not recognised"},
      {"cut inside its header", text("cut.flac", good.substr(0, 30)), "cut.flac"},
      {"an unknown format", text("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
       "Format not recognised"},
      {"a folder", folder, "is a folder"},
      {"a FIFO no one writes", fifo, "silent.fifo: no answer within 250 ms"},
      {"/dev/zero", "/dev/zero", "Format not recognised"},
      {"an unknown source", "zvnosuchsource", "cannot open the sound input"},
  };
  if (::geteuid() != 0) {
    const std::string locked = text("locked.flac", good);
    ::chmod(locked.c_str(), 0);
    rows.push_back({"unreadable", locked, "Permission denied"});
  } else {
    std::cout << "note: no unreadable file: the test runs as root, who reads anything\n";
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QElapsedTimer clock;
    clock.start();
    Start({QStringLiteral("--input"), QString::fromStdString(row.input)});
    // The window comes at once, whatever the source does; then the box, which
    // has the program's title too: two windows named "Zorvane".
    ASSERT_NE(MainWindow(), 0u);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(WaitFor([&] { return x11.FindAll(QStringLiteral("Zorvane")).size() == 2; }, 6000));
    EXPECT_LT(clock.elapsed(), 6000);
    QString errors;
    EXPECT_TRUE(WaitFor(
        [&] {
          program.waitForReadyRead(20);
          errors += QString::fromLocal8Bit(program.readAllStandardError());
          return errors.contains(QString::fromUtf8(row.reason));
        },
        3000))
        << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(QStringLiteral("zorvane: "))) << errors.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    EndOnSigterm();
  }
}

TEST_F(ProgramTest, ANearly2GbFileIsStreamedWithTheWindowAtOnceAndMemoryFlat) {
  // A WAV header for 1.9 GB of 16-bit mono samples, the rest of the file a
  // hole the file system fills with zeros: nothing to write, everything to read.
  constexpr uint64_t kDataBytes = 1900ull * 1000 * 1000;
  test::Bytes header = test::MakeWav({}, {});
  auto put32 = [&](size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i)
      header[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, 36 + kDataBytes);
  put32(header.size() - 4, kDataBytes);
  const std::string path = WriteFile("big.wav", header);
  std::filesystem::resize_file(path, header.size() + kDataBytes);

  QElapsedTimer clock;
  clock.start();
  Start({QStringLiteral("--input"), QString::fromStdString(path)});
  ASSERT_NE(MainWindow(), 0u);
  // The file is opened, not read: the window comes as without it.
  const qint64 windowMs = clock.elapsed();
  EXPECT_LT(windowMs, 3000);
  QThread::msleep(1500);
  const long early = ResidentKb(program.processId());
  QThread::msleep(1500);
  const long later = ResidentKb(program.processId());
  std::cout << "window after " << windowMs << " ms; resident " << early << " kB, then " << later
            << " kB\n";
  // Reading it whole took 2 GB; streaming takes what the program takes
  // anyway (about 130 MB, 500 MB under AddressSanitizer, whose quarantine
  // also grows for a while), and reading on does not add to it.
  EXPECT_GT(early, 0);
  EXPECT_LT(later, 1000 * 1024) << "kB";
  EXPECT_LT(later - early, 150 * 1024) << "kB: " << early << " then " << later;
  EXPECT_EQ(x11.FindAll(QStringLiteral("Zorvane")).size(), 1u);  // no box
  EndOnSigterm();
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
  struct Wrong {
    QStringList arguments;
    const char* reason;
  };
  const Wrong wrong[] = {
      {{QStringLiteral("--input")}, "'--input' needs a SOURCE"},
      {{QStringLiteral("autor"), QStringLiteral("--bogus"), QStringLiteral("--input=")},
       "'--input' needs a SOURCE"},
      {{QStringLiteral("--input"), QStringLiteral("default"), QStringLiteral("--input"),
        QStringLiteral("monitor")},
       "'--input' given twice"}};
  for (const Wrong& w : wrong) {
    SCOPED_TRACE(w.arguments.join(QLatin1Char(' ')).toStdString());
    const QString out = RunToEnd(w.arguments);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(out.isEmpty());
    const QStringList lines = errors.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(w.reason))) << errors.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Usage: "))) << errors.toStdString();
    EXPECT_FALSE(x11.Find(QStringLiteral("Zorvane")).has_value());
  }
}

// "Autor", "-autor", "autor" after another argument: the program starts as
// usual, without the credits box, and says on standard error what it ignored.
TEST_F(ProgramTest, ArgumentsItDoesNotKnowAreIgnoredWithALineEach) {
  struct Case {
    QStringList arguments;
    QStringList lines;
  };
  const Case cases[] = {
      {{QStringLiteral("Autor")}, {QStringLiteral("ignoring argument 'Autor'")}},
      {{QStringLiteral("-autor")}, {QStringLiteral("ignoring unknown option '-autor'")}},
      {{QStringLiteral("/Autor"), QStringLiteral("autor")},
       {QStringLiteral("ignoring argument '/Autor'"), QStringLiteral("ignoring argument 'autor'")}},
      // The toolkit's own options are its own, yet they come before "autor".
      {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("autor")},
       {QStringLiteral("ignoring argument 'autor'")}},
      {{QStringLiteral("--style=Fusion"), QStringLiteral("-bogus"), QStringLiteral("-reverse")},
       {QStringLiteral("ignoring unknown option '-bogus'")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    Start(c.arguments);
    const xcb_window_t window = MainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(x11.Find(QStringLiteral("Information")).has_value()) << "a credits box";
    x11.TypeKey(window, X11Windows::kEscape);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    QStringList ignored;
    const QString prefix = QStringLiteral(ZORVANE_PROGRAM ": ");
    for (const QString& line : QString::fromLocal8Bit(program.readAllStandardError()).split(u'\n'))
      if (line.startsWith(prefix))
        ignored << line.mid(prefix.size());
    EXPECT_EQ(ignored, c.lines);
  }
}

// Words from outside that carry terminal controls (a title change and a
// screen clear) are printed with the controls escaped: an argument, the name
// the program was started by, a file name in a render's message, a source's
// description in the source list. Neither output holds an escape or a bell.
TEST_F(ProgramTest, OutsideWordsReachTheTerminalWithTheirControlsEscaped) {
  const std::string hostile = "\x1b]0;owned\a\x1b[2J";
  const QString shown = QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J");
  const QString link = QString::fromStdString(daemon.Dir() + "/zv" + hostile);
  ASSERT_EQ(::symlink(ZORVANE_PROGRAM, link.toLocal8Bit().constData()), 0);
  ASSERT_FALSE(daemon
                   .Pactl("load-module module-null-sink sink_name=zvesc "
                          "sink_properties=device.description=zv" +
                          hostile)
                   .empty());
  struct Case {
    const char* what;
    QString program;
    QStringList arguments;
    QString expected;  // in standard error, or for the list in standard output
  };
  const QString zorvane = QStringLiteral(ZORVANE_PROGRAM);
  const QString hostileText = QString::fromStdString(hostile);
  const Case cases[] = {
      {"an unknown option",
       zorvane,
       {QStringLiteral("--help"), QStringLiteral("--") + hostileText},
       QStringLiteral("ignoring unknown option '--") + shown + QLatin1Char('\'')},
      {"the program's name",
       link,
       {QStringLiteral("--input")},
       QStringLiteral("Usage: ") + QString::fromStdString(daemon.Dir()) + QStringLiteral("/zv") +
           shown + QLatin1Char(' ')},
      {"a file name",
       zorvane,
       {QStringLiteral("--render"), QString::fromStdString(daemon.Dir() + "/" + hostile + ".wav"),
        QStringLiteral("--output"), QString::fromStdString(daemon.Dir() + "/out.mp4")},
       shown + QStringLiteral(".wav")},
      {"a source's description",
       zorvane,
       {QStringLiteral("--list-inputs")},
       QStringLiteral("zvesc.monitor\tMonitor: zv") + shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(c.program, c.arguments);
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray errors = program.readAllStandardError();
    for (const QByteArray& text : {out, errors}) {
      EXPECT_FALSE(text.contains('\x1b')) << text.toStdString();
      EXPECT_FALSE(text.contains('\a')) << text.toStdString();
    }
    const QString said =
        QString::fromUtf8(c.arguments[0] == QStringLiteral("--list-inputs") ? out : errors);
    EXPECT_TRUE(said.contains(c.expected)) << said.toStdString();
  }
}

TEST_F(ProgramTest, HelpAndVersionPrintAndExitZero) {
  EXPECT_TRUE(RunToEnd({QStringLiteral("--help")}).startsWith(QStringLiteral("Usage: ")));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(RunToEnd({QStringLiteral("--version")}).startsWith(QStringLiteral("zorvane ")));
  EXPECT_EQ(program.exitCode(), 0);
}

// Without a display (over ssh, say) the program says so in one line on
// standard error and ends with status 1 instead of Qt's abort, whether no
// display is named or the named one has no server; the options that open no
// window still work.
TEST_F(ProgramTest, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
  MakeSilentInputTheDefault();
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X31999"));
  const struct {
    const char* name;
    const char* display;  // nullptr: not set
  } cases[] = {{"none named", nullptr}, {"no server", ":31999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (c.display != nullptr)
      environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    program.setProcessEnvironment(environment);

    const QString out = RunToEnd({});
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no display found"))) << errors.toStdString();

    EXPECT_TRUE(RunToEnd({QStringLiteral("--help")}).startsWith(QStringLiteral("Usage: ")));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(RunToEnd({QStringLiteral("--version")}).startsWith(QStringLiteral("zorvane ")));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(RunToEnd({QStringLiteral("--list-inputs")}).startsWith(QStringLiteral("zvmic\t")));
    EXPECT_EQ(program.exitCode(), 0);
  }
}

}  // namespace
}  // namespace zorvane

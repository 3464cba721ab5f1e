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
// figure is printed as it is measured. Sound files and renders:
// file_fault_test.cpp.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/fault/FaultTest.h"

namespace zorvane {
namespace {

// A stopped server (SIGSTOP: it accepts connections and answers nothing)
// must not hold up the window, nor the end on SIGTERM, also when the signal
// comes while the input is still being opened.
TEST_F(FaultTest, AStoppedServerDelaysNeitherTheWindowNorTheEndOnSigterm) {
  Start();
  const qint64 running = TimeToWindow();
  ASSERT_GE(running, 0);
  EndOnSigterm();

  daemon.Suspend();
  Start();
  const qint64 stopped = TimeToWindow();
  ASSERT_GE(stopped, 0);
  std::printf("time to the window: %lld ms with the server running, %lld ms stopped\n",
              static_cast<long long>(running), static_cast<long long>(stopped));
  // Waiting for the server held it up by two seconds and more.
  EXPECT_LT(stopped, running + 700);
  EXPECT_LT(stopped, 1500);
  const qint64 end = EndOnSigterm();

  // The signal half a second after the start, the open still waiting.
  Start();
  QThread::msleep(500);
  const qint64 early = EndOnSigterm();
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
    EndOnSigterm();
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
  EndOnSigterm();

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
  EndOnSigterm();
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
  EndOnSigterm();
}

// Resident memory stays flat over server restarts. After ten cycles to warm
// up, it is read after each of ZORVANE_FAULT_CYCLES more (80 by default) and
// the growth is the median over every run of ten consecutive cycles: a leak
// grows every run, while a one-time step (an allocator arena or a library
// cache growing once, as a program short of CPU time shows) falls in at most
// ten of the seventy-one runs and moves the median not at all. It must stay
// below 3.5 kB a reconnect, 350 kB per 100: the program measures 40 to 200 kB
// per 100 on either server, also with both of two CPUs kept busy, and a leak
// of 6 kB a reconnect reads 640 to 720 (where the reading at the end against
// the one at the start missed it on PipeWire and failed on a one-time step).
TEST_F(FaultTest, ResidentMemoryStaysFlatOverServerRestarts) {
  if (UnderThreadSanitizer())
    GTEST_SKIP() << "memory is measured in the plain build";
  constexpr int kRun = 10;
  const int cycles = std::max(EnvInt("ZORVANE_FAULT_CYCLES", 80), 3 * kRun);
  Start();
  ASSERT_GE(TimeToWindow(), 0);
  ASSERT_TRUE(WaitRecording());
  qint64 slowest = 0;
  for (int i = 0; i < 10; ++i)
    slowest = std::max(slowest, ServerCycle());
  std::vector<long> resident{ResidentKb(program.processId())};
  for (int i = 0; i < cycles && !HasFailure(); ++i) {
    slowest = std::max(slowest, ServerCycle());
    resident.push_back(ResidentKb(program.processId()));
  }
  ASSERT_FALSE(HasFailure());
  std::vector<long> runs;
  for (size_t i = 0; i + kRun < resident.size(); ++i)
    runs.push_back(resident[i + kRun] - resident[i]);
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  const double per100 = static_cast<double>(runs[runs.size() / 2]) * 100.0 / kRun;
  std::printf(
      "resident memory: %ld kB after 10 server restarts, %ld kB after %d more; "
      "%.0f kB per 100 (median of %zu runs of %d); slowest reconnect %lld ms\n",
      resident.front(), resident.back(), cycles, per100, runs.size(), kRun,
      static_cast<long long>(slowest));
  EXPECT_LT(per100, 350.0);
  EXPECT_LT(slowest, 1500);
  EXPECT_TRUE(Errors().isEmpty() || !Errors().contains(QStringLiteral("Sanitizer")));
  EndOnSigterm();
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
  EndOnSigterm();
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

// SIGTERM at a random early moment, ZORVANE_FAULT_EARLY_TERMS times (16, or
// 8 under ThreadSanitizer): while the program starts, opens its window and
// its input, or draws with the surface and the grid switched by the keys,
// typed as soon as the window is there. Every start ends cleanly: exit code
// 0, or the signal's own end when it comes before the program has set its
// handlers; never a crash nor a sanitizer's report. The moments follow a
// seed printed on failure; ZORVANE_FAULT_SEED repeats them.
TEST_F(FaultTest, SigtermAtARandomEarlyMomentEndsCleanly) {
  const int starts = EnvInt("ZORVANE_FAULT_EARLY_TERMS", UnderThreadSanitizer() ? 8 : 16);
  const auto seed = static_cast<unsigned>(EnvInt("ZORVANE_FAULT_SEED", 0))
                        ? static_cast<unsigned>(EnvInt("ZORVANE_FAULT_SEED", 0))
                        : std::random_device{}();
  SCOPED_TRACE("ZORVANE_FAULT_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // The instrumented program takes about twice as long to its window.
  std::uniform_int_distribution<int> moment(0, UnderThreadSanitizer() ? 4000 : 2000);
  const char* const keys[] = {"p", "KP_Add", "KP_Subtract"};
  std::uniform_int_distribution<size_t> key(0, std::size(keys) - 1);
  // A window manager, as on a desktop: the X events it brings (frames,
  // focus, stacking) keep Qt's X event reader busy during the start.
  QProcess windowManager;
  if (!x11.WindowManagerRunning()) {
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(WaitFor([&] { return x11.WindowManagerRunning(); }));
  }
  int typed = 0, beforeHandlers = 0;
  for (int i = 0; i < starts && !HasFailure(); ++i) {
    errors.clear();
    const int at = moment(random);
    Start();
    QElapsedTimer clock;
    clock.start();
    bool keysSent = false;
    while (clock.elapsed() < at) {
      if (!keysSent) {
        if (const std::optional<xcb_window_t> window = x11.Find(QStringLiteral("Zorvane"))) {
          const QRect place = x11.Geometry(*window);
          QProcess::execute(
              QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(place.center().x()),
               QString::number(place.center().y()), QStringLiteral("key"),
               QString::fromLatin1(keys[key(random)]), QString::fromLatin1(keys[key(random)])});
          keysSent = true;
          ++typed;
        }
      }
      QThread::msleep(10);
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000))
        << "start " << i << ": no end " << at << " ms after the start";
    // QProcess gives the signal's number as the exit code of a process a
    // signal ended.
    const bool crashed = program.exitStatus() == QProcess::CrashExit;
    if (crashed && program.exitCode() == SIGTERM)
      ++beforeHandlers;
    else
      EXPECT_TRUE(!crashed && program.exitCode() == 0)
          << "start " << i << ", SIGTERM at " << at
          << " ms: " << (crashed ? "ended by signal " : "exit code ") << program.exitCode() << "\n"
          << Errors().toStdString();
    EXPECT_FALSE(Errors().contains(QStringLiteral("Sanitizer")))
        << "start " << i << ", SIGTERM at " << at << " ms:\n"
        << Errors().toStdString();
  }
  std::printf(
      "%d starts ended by SIGTERM within %d ms: %d with keys typed into the window, %d before "
      "the handlers were set (seed %u)\n",
      starts, moment.max(), typed, beforeHandlers, seed);
  windowManager.terminate();
  windowManager.waitForFinished(5000);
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
  EndOnSigterm();
  EXPECT_FALSE(Errors().contains(QStringLiteral("ThreadSanitizer"))) << Errors().toStdString();
  EXPECT_FALSE(Errors().contains(QStringLiteral("Sanitizer"))) << Errors().toStdString();
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fault suite's fixture: the built program (ZORVANE_PROGRAM) started on
// this test's virtual X server beside a private sound server, with what the
// cases measure and answer: the time to the window and to the end on
// SIGTERM, standard error, recording on the server, error boxes closed as a
// user closes them, server and stream cycles. Test thread only.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"
#include "tests/support/WaitFor.h"

namespace zorvane {

using test::PulseDaemon;
using test::X11Windows;

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  return test::WaitFor(done, timeoutMs, 10);
}

// The process's resident memory in kB (VmRSS), 0 when it is gone.
inline long ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

// Whether the ThreadSanitizer build runs: its program is slower, so the
// cycles that only measure time and memory are left to the plain build.
inline bool UnderThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

inline int EnvInt(const char* name, int fallback) {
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

}  // namespace zorvane

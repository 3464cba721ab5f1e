// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fault suite's fixture: the built program beside a private sound server
// (ProgramFixture.h), with what the cases measure and answer: the time to
// the window, recording on the server, error boxes closed as a user closes
// them, server and stream cycles. Test thread only.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/ProgramFixture.h"
#include "tests/support/WaitFor.h"

namespace zorvane {

using test::PulseDaemon;
using test::X11Windows;

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  return test::WaitFor(done, timeoutMs, 10);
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

class FaultTest : public test::ProgramFixture {
 protected:
  // Milliseconds from now until the main window is on the screen; -1 if it
  // does not come.
  qint64 TimeToWindow(int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    if (!WaitFor([&] { return x11.Find(QStringLiteral("Zorvane")).has_value(); }, timeoutMs))
      return -1;
    return clock.elapsed();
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
};

}  // namespace zorvane

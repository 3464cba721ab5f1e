// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixture of the tests that run the built program (ZORVANE_PROGRAM, set
// by zorvane_program_test in tests/CMakeLists.txt) as a user starts it: on
// this test's X display beside a private sound server (PulseDaemon.h), its
// windows seen through X11Windows.h. SetUp waits for the server and the
// display; TearDown kills a program still running and wakes a server left
// stopped. In between: the program started, its standard error kept, its
// end on SIGTERM checked, its resident memory. Test thread only.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"

namespace zorvane::test {

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the built program with `arguments`. Standard output passes
  // through; standard error is kept for Errors(), unless `channels` passes
  // it through too (QProcess::ForwardedChannels), for a test that does not
  // read it: a pipe no one reads would block the program once full.
  void Start(const QStringList& arguments = {},
             QProcess::ProcessChannelMode channels = QProcess::ForwardedOutputChannel);
  // What the program has written on standard error since Start.
  QString Errors();
  // Waits for the program's end: a normal exit with status 0 and no
  // sanitizer's report on standard error.
  void ExpectCleanExit();
  // SIGTERM, then ExpectCleanExit; the milliseconds until the end.
  qint64 EndOnSigterm();

  // The process's resident memory in kB (VmRSS), 0 when it is gone.
  static long ResidentKb(qint64 pid);

  PulseDaemon daemon;
  X11Windows x11;
  QProcess program;
  QString errors;  // standard error read so far, see Errors()
};

}  // namespace zorvane::test

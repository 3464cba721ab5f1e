// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramFixture.h"

#include <signal.h>

#include <QElapsedTimer>
#include <fstream>
#include <string>

namespace zorvane::test {

// Drives the built program as a child process and gathers its standard error into one string,
// which Start empties, Errors() extends and ExpectCleanExit() searches. A test calls Start before
// the others, because EndOnSigterm signals the pid of the running process and then leaves the
// checking to ExpectCleanExit.
void ProgramFixture::SetUp() {
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  ASSERT_TRUE(x11.Connected());
}

void ProgramFixture::TearDown() {
  daemon.Continue();
  if (program.state() != QProcess::NotRunning) {
    program.kill();
    program.waitForFinished(5000);
  }
}

void ProgramFixture::Start(const QStringList& arguments, QProcess::ProcessChannelMode channels) {
  errors.clear();
  program.setProcessChannelMode(channels);
  program.setReadChannel(QProcess::StandardError);
  program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
  ASSERT_TRUE(program.waitForStarted(5000));
}

QString ProgramFixture::Errors() {
  // The wait, at most 10 ms, lets QProcess take in new output without a running event loop, so a
  // test can poll this.
  if (program.state() == QProcess::Running)
    program.waitForReadyRead(10);
  errors += QString::fromLocal8Bit(program.readAllStandardError());
  return errors;
}

void ProgramFixture::ExpectCleanExit() {
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(Errors().contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
}

qint64 ProgramFixture::EndOnSigterm() {
  QElapsedTimer clock;
  // An ASSERT that fails in ExpectCleanExit leaves only that function, so a time comes back even
  // then.
  clock.start();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
  return clock.elapsed();
}

long ProgramFixture::ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // For "VmRSS:   12345 kB", std::stol skips the blanks and stops before the unit, giving 12345.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

}  // namespace zorvane::test

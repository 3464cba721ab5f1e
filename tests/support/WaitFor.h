// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Polls `done` until it holds or `timeoutMs` has passed; whether it held.
// For tests that watch another process (its windows, its output, its files)
// and have no event to wait on.
//
// Threads: the test's main thread.

#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace zorvane::test {

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000, int pollMs = 20) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QThread::msleep(static_cast<unsigned long>(pollMs));
  }
  return true;
}

}  // namespace zorvane::test

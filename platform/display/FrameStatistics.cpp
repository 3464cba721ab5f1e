// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/FrameStatistics.h"

#include <sys/resource.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace zorvane {

// Appends a line of running totals to a file at each timer tick while the object lives. The
// environment supplies the path; without one the factory returns null, so a caller must test the
// pointer before counting frames. The constructor starts the clock and the timer, and each timeout
// runs Write, which samples the counters.
std::unique_ptr<FrameStatistics> FrameStatistics::FromEnvironment(QObject* parent) {
  const char* path = std::getenv(kVariable);
  if (path == nullptr || *path == '\0')
    return nullptr;
  return std::make_unique<FrameStatistics>(QString::fromLocal8Bit(path), parent);
}

FrameStatistics::FrameStatistics(const QString& path, QObject* parent)
    : QObject(parent), path_(path), timer_(this) {
  clock_.start();
  timer_.setInterval(kPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &FrameStatistics::Write);
  timer_.start();
}

void FrameStatistics::Write() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // getrusage gives whole seconds and microseconds apart: 2.3 s of user and 1.9 s of system time
  // add up as 3 + 1200000 * 1e-6 = 4.2.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%.3f %lld %.3f %ld\n",
                              static_cast<double>(clock_.nsecsElapsed()) * 1e-9,
                              static_cast<long long>(frames_), cpu, usage.ru_minflt);
  // The file is open only while one line is written, so it can be moved away between two lines and
  // the next one creates it anew.
  QFile file(path_);
  if (n > 0 && file.open(QIODevice::WriteOnly | QIODevice::Append))
    file.write(line, n);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Frame statistics for measuring the program from outside (scripts/bench):
// while the environment variable ZORVANE_FRAME_STATS names a file, the
// program appends one line to it every second,
//
//   <seconds since start> <frames presented> <CPU seconds> <minor page faults>
//
// all counted from the start of the process (CPU time and page faults of
// every thread, from getrusage). The difference of two lines gives the
// presented frame rate and the CPU time per frame over that stretch. Without
// the variable nothing is made and nothing runs.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace zorvane {

class FrameStatistics : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kVariable = "ZORVANE_FRAME_STATS";
  static constexpr int kPeriodMs = 1000;

  // Null unless ZORVANE_FRAME_STATS is set and not empty.
  static std::unique_ptr<FrameStatistics> FromEnvironment(QObject* parent = nullptr);

  FrameStatistics(const QString& path, QObject* parent = nullptr);

  // One frame has been presented.
  void FramePresented() { ++frames_; }
  // Appends the line for now (the timer calls it every second).
  void Write();

 private:
  QString path_;
  QElapsedTimer clock_;
  QTimer timer_;
  int64_t frames_ = 0;
};

}  // namespace zorvane

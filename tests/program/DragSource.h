// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Another program to drag a file (or text) from onto the main window, and
// the drag itself through the X server's real pointer (xdotool): the GTK 3
// drag source of drag_source.cpp, started with the environment the test
// gives it (an X display, or a Wayland compositor), and the lines it prints
// ("ready", "data-get", "drag-failed", "drag-end").
//
// `pause` lets time pass between the steps of a drag: a test whose own
// window is the target runs its event loop there, so that it answers the
// drag while it goes on.
//
// Threads: the test's main thread.

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRgb>
#include <QStringList>
#include <functional>

namespace zorvane::test {

class DragSource {
 public:
  // The colour of its window, to find it on the screen.
  static constexpr QRgb kColour = 0x20C040;
  static constexpr int kWidth = 160, kHeight = 120;

  DragSource(const QStringList& arguments, const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ZORVANE_DRAG_SOURCE), arguments);
  }
  ~DragSource() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
      }
    }
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // Whether it printed `line`, waiting up to `timeoutMs`, with `pause`
  // between looks.
  bool WaitForLine(const QString& line, const std::function<void(int)>& pause,
                   int timeoutMs = 15000) {
    for (int waited = 0; !Said(line); waited += 20) {
      if (waited > timeoutMs || process_.state() == QProcess::NotRunning)
        return Said(line);
      pause(20);
    }
    return true;
  }
  bool Said(const QString& line) {
    process_.waitForReadyRead(0);
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_.split(QLatin1Char('\n')).contains(line);
  }
  QString Output() {
    Said(QString());
    return output_;
  }

 private:
  QProcess process_;
  QString output_;
};

// Real pointer input through the X server; whether xdotool did it.
inline bool Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
         tool.exitCode() == 0;
}

// Presses the left button at `from`, moves in steps to `to` and lets go
// there, as a hand would.
inline bool DragWithPointer(QPoint from, QPoint to, const std::function<void(int)>& pause) {
  auto moveTo = [](QPoint at) {
    return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  };
  if (!moveTo(from))
    return false;
  pause(200);
  if (!Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
    return false;
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    pause(60);
    if (!moveTo(from + (to - from) * step / kSteps))
      return false;
  }
  pause(400);  // the target has said whether it takes the drop
  return Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

}  // namespace zorvane::test

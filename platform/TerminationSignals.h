// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in the terminal)
// into a Qt signal on the GUI thread, so the program shuts down in its usual
// order (capture closed before the sample buffer goes) instead of dying in the
// middle of a frame.
//
// A signal that comes while a modal box runs its own event loop also closes
// that box (as its OK would), so that the code waiting on it goes on and the
// program can end: the credits box comes before the main window exists.
//
// Create one instance on the GUI thread after the application object; it
// restores the previous handlers when destroyed.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace zorvane {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // Whether a signal has come since this object was made.
  bool Requested() const { return requested_; }

 Q_SIGNALS:
  // Emitted on the GUI thread, once per signal received.
  void terminationRequested(int signalNumber);

 private:
  void ReadPending();

  std::unique_ptr<QSocketNotifier> notifier_;
  bool requested_ = false;
};

}  // namespace zorvane

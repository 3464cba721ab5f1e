// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The standard error box: an exception that escapes an event handler or a
// frame is shown once in a modal error box and the program goes on.
//
// GUI thread only.

#include <QApplication>
#include <QString>

namespace zorvane {

// Shows `message` in the standard error box (error icon, the application's
// title as caption). While one such box is open, further reports are not
// stacked on it: a fault that repeats every frame gives one box, not a pile.
// Returns whether a box was shown.
bool ShowErrorBox(const QString& message);

// The application object: every event goes through notify, which turns an
// escaping exception into the standard error box and carries on.
class ErrorReportingApplication : public QApplication {
 public:
  ErrorReportingApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorBox.h"

#include <exception>

#include "platform/MessageBoxes.h"

namespace zorvane {

namespace {

// Catches exceptions that escape Qt event handlers and reports them in a modal box, with one flag
// keeping a second box from opening.
bool errorBoxOpen = false;  // GUI thread only

}  // namespace

bool ShowErrorBox(const QString& message) {
  // Events still arrive while the modal box is open, so a handler can fail again here.
  if (errorBoxOpen)
    return false;
  errorBoxOpen = true;
  ShowMessageBox(message, ApplicationTitle(), BoxIcon::Error);
  errorBoxOpen = false;
  return true;
}

ErrorReportingApplication::ErrorReportingApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool ErrorReportingApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowErrorBox(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace zorvane

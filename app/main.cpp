// Program start: the application and its title, the main window (whose
// creation shows the credits box when asked), the view window placed beside
// it, and the message loop. A termination signal closes the main window as
// the user would, so capture stops before anything is released.

#include <QApplication>

#include "app/Spec_f.h"
#include "platform/ErrorBox.h"
#include "platform/TerminationSignals.h"

int main(int argc, char** argv) {
  zorvane::ErrorReportingApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvane"));
  // Hidden tool windows and boxes must not decide when the program ends: the
  // main window's closing does.
  QApplication::setQuitOnLastWindowClosed(false);

  zorvane::TerminationSignals termination;
  zorvane::TSpecF window(QApplication::arguments());
  QObject::connect(&window, &zorvane::TSpecF::closed, &app, &QApplication::quit);
  QObject::connect(&termination, &zorvane::TerminationSignals::terminationRequested, &window,
                   [&window](int) { window.close(); });
  window.PlaceViewWindow();
  window.show();
  return QApplication::exec();
}

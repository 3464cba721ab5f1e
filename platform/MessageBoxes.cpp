#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace zorvane {

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString ApplicationTitle() {
  return QApplication::applicationName();
}

void ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Centred on the screen rather than on whichever window happens to be
  // active: boxes also come before the main window exists.
  box.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
  }
  box.exec();
}

}  // namespace zorvane

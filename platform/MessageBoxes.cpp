// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace zorvane {

namespace {

QPointer<QWidget> boxOwner;  // GUI thread only

constexpr int kFramingWaitMs = 1000;
constexpr int kFramingStepMs = 10;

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

// A box that centres itself over its parent, or on the screen without one.
// QMessageBox settles its size only when it is shown, after QDialog has
// placed it, so it is placed here, once the size is known and before the
// window is mapped.
class CentredBox : public QMessageBox {
 public:
  CentredBox(Icon icon, const QString& caption, const QString& text, QWidget* parent)
      : QMessageBox(icon, caption, text, QMessageBox::Ok, parent) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    QRect area;
    QMargins frame;  // the window manager's border, taken from the parent's
    if (const QWidget* owner = parentWidget()) {
      area = owner->frameGeometry();
      const QRect inner = owner->geometry();
      frame = QMargins(inner.left() - area.left(), inner.top() - area.top(),
                       area.right() - inner.right(), area.bottom() - inner.bottom());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      area = screen->availableGeometry();
    } else {
      return;
    }
    QRect outer = QRect(QPoint(), size()).marginsAdded(frame);
    outer.moveCenter(area.center());
    // The place of the box itself, inside the border the window manager adds.
    setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size()));
  }
};

}  // namespace

QString ApplicationTitle() {
  return QApplication::applicationName();
}

void SetBoxOwner(QWidget* owner) {
  boxOwner = owner;
}

void ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon,
                    const QString& informative) {
  // A hidden owner would leave the box transient for a window the user cannot
  // see (the credits box comes before the main window is shown).
  QWidget* parent = boxOwner && boxOwner->isVisible() ? boxOwner.data() : nullptr;
  // Right after the owner is shown (a box during start-up) the window manager
  // has not framed it yet: its place and border are known once it is exposed.
  // (A minimised owner is not exposed either, and will not be soon.)
  if (parent != nullptr && parent->windowHandle() != nullptr && !parent->isMinimized()) {
    const QDeadlineTimer deadline(kFramingWaitMs);
    while (!parent->windowHandle()->isExposed() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, kFramingStepMs);
  }
  CentredBox box(ToQt(icon), caption, text, parent);
  box.setWindowModality(Qt::ApplicationModal);
  if (!informative.isEmpty())
    box.setInformativeText(informative);
  box.exec();
}

}  // namespace zorvane

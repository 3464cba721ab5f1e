// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One wheel movement over a widget, delivered through the window system as a
// real wheel's is: to the widget under the pointer, bubbling up to its window
// while nobody takes it. (An event sent straight to a widget does not bubble.)

#include <qpa/qwindowsysteminterface.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

namespace zorvane {

inline void WheelOver(QWidget* over, int angleDelta) {
  QWidget* window = over->window();
  QWindow* handle = window->windowHandle();
  const QPointF local = over->mapTo(window, QPointF(over->rect().center()));
  QWindowSystemInterface::handleWheelEvent(handle, local, handle->mapToGlobal(local), QPoint(),
                                           QPoint(0, angleDelta));
  QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/RelativeMouse.h"

#include <QCursor>
#include <QGuiApplication>

namespace zorvane {

// Turns the cursor's absolute position into movement by subtracting the position kept from the
// previous poll: from (100, 40) to (103, 38) gives dx 3 and dy -2. Without a kept position a poll
// only records one and reports no movement.
MouseReading RelativeMouse::Poll() {
  if (!window_ || !window_->isActiveWindow()) {
    haveLast_ = false;
    return {};
  }
  const QPoint now = QCursor::pos();
  MouseReading reading;
  if (haveLast_) {
    reading.dx = now.x() - last_.x();
    reading.dy = now.y() - last_.y();
  }
  last_ = now;
  haveLast_ = true;
  reading.firstButton = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
  return reading;
}

}  // namespace zorvane

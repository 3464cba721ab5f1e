// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The relative mouse: movement in pixels since the previous poll and the
// first button's state, read only while a given window is the active window.
// While it is not, a poll reports no movement and no button, and the next
// poll after it becomes active counts from where the cursor then is, so
// moves made elsewhere never turn up later.
//
// GUI thread only.

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace zorvane {

struct MouseReading {
  int32_t dx = 0, dy = 0;  // pixels; y grows downwards (towards the user)
  bool firstButton = false;
};

class RelativeMouse {
 public:
  explicit RelativeMouse(QWidget* window) : window_(window) {}

  MouseReading Poll();

 private:
  QPointer<QWidget> window_;
  QPoint last_;
  bool haveLast_ = false;
};

}  // namespace zorvane

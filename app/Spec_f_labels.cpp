// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Popisky": the option itself, and the pointer over the
// picture that the readout follows (its place in surface pixels while no
// button is held, nothing once it leaves or a drag begins).

#include "app/Spec_f.h"

namespace zorvane {

void TSpecF::MePopiskyClick(bool on) {
  loop_.ShowLabels = on;
}

void TSpecF::FollowPointer() {
  DXDraw->setMouseTracking(true);
  connect(DXDraw, &TDXDraw::mouseMoved, this, [this](QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
      loop_.Pointer.reset();
      return;
    }
    // Widget coordinates to the surface's pixels, at the pixel's centre.
    const double ratio = DXDraw->devicePixelRatioF();
    loop_.Pointer =
        Pixel{(event->position().x() + 0.5) * ratio, (event->position().y() + 0.5) * ratio};
  });
  connect(DXDraw, &TDXDraw::mousePressed, this, [this] { loop_.Pointer.reset(); });
  connect(DXDraw, &TDXDraw::pointerLeft, this, [this] { loop_.Pointer.reset(); });
}

}  // namespace zorvane

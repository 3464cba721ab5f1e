// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/TrackBarW.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "controls/WheelStep.h"
#include "controls/WheelTarget.h"

namespace zorvane {

TTrackBarW::TTrackBarW(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksBelow);
  // Moves without a button make it the WheelTarget.
  setMouseTracking(true);
}

void TTrackBarW::setWheelSens(int32_t sens) {
  wheelSens_ = ClampWheelSens(sens);
}

bool TTrackBarW::WheelStep(int32_t wheelDelta) {
  if (!isEnabled())
    return false;
  const std::optional<int32_t> p =
      TrackBarWheelPosition(minimum(), maximum(), value(), wheelSens_, wheelRevers_, wheelDelta);
  if (!p)
    return false;
  setValue(*p);  // emits valueChanged only for a real change
  return true;
}

void TTrackBarW::mouseMoveEvent(QMouseEvent* event) {
  WheelTarget = this;
  QSlider::mouseMoveEvent(event);
  // QSlider ignores moves without a dragged thumb; taken here, they do not go
  // on to the window, whose own handler would take the WheelTarget over.
  event->accept();
}

void TTrackBarW::wheelEvent(QWheelEvent* event) {
  event->ignore();
}

}  // namespace zorvane

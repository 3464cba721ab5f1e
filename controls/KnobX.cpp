// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/KnobX.h"

#include <QMouseEvent>

#include "base/Rounding.h"
#include "controls/WheelTarget.h"

namespace zorvane {

TKnobX::TKnobX(QWidget* parent) : QWidget(parent) {
  // Moves without a button must arrive too: they make the knob the
  // WheelTarget.
  setMouseTracking(true);
}

// Only stores the fields; the caller has to resize and repaint, as TKnobB::setSize does.
void TKnobX::SetGeometryFields(int32_t diameter, int32_t centerX, int32_t centerY,
                               int32_t dotRadius) {
  diameter_ = diameter;
  centerX_ = centerX;
  centerY_ = centerY;
  dotRadius_ = dotRadius;
}

void TKnobX::Apply(KnobChange change) {
  if (change == KnobChange::kNone)
    return;
  // The picture is refreshed before the signals, so slots run with the knob already redrawn or its
  // repaint queued.
  Redraw();
  if (change == KnobChange::kValue) {
    emit OnChangeS(this);
    // Value is read after OnChangeS has been emitted: if a directly connected slot sets it again,
    // OnChange carries the newer value.
    emit OnChange(this, scale_.Value());
  }
}

void TKnobX::setValue(int32_t v) {
  Apply(scale_.SetValue(v));
}
void TKnobX::setDolniMez(int32_t v) {
  Apply(scale_.SetDolniMez(v));
}
void TKnobX::setHorniMez(int32_t v) {
  Apply(scale_.SetHorniMez(v));
}

bool TKnobX::WheelStep(int32_t wheelDelta) {
  if (!isEnabled())
    return false;
  const std::optional<KnobChange> change = scale_.WheelStep(wheelDelta);
  if (!change)
    return false;
  Apply(*change);
  // True means the wheel movement was taken, even if Value stayed the same.
  return true;
}

void TKnobX::Redraw() {
  update();
}

void TKnobX::PointAt(const QMouseEvent& event) {
  // Positions are fractional on high-resolution input; the knob counts in
  // whole control pixels.
  const QPointF p = event.position();
  Apply(scale_.PointAt(RoundHalfEvenSaturated(p.x()), RoundHalfEvenSaturated(p.y()), centerX_,
                       centerY_));
}

void TKnobX::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier)) {
    PointAt(*event);
  }
}

void TKnobX::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  WheelTarget = this;
  const QPointF p = event->position();
  // Emitted before PointAt, so a directly connected slot still reads the old Value.
  emit OnMouseMove(this, event->modifiers(), event->buttons(), RoundHalfEvenSaturated(p.x()),
                   RoundHalfEvenSaturated(p.y()));
  // A move event names no single button in button(), so the held buttons are tested.
  if ((event->buttons() & Qt::LeftButton) && !(event->modifiers() & Qt::ControlModifier)) {
    PointAt(*event);
  }
}

void TKnobX::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton)
    return;
  // Ctrl counts at the moment of release: pressing it during a drag ends the drag with OnCtrlClick
  // instead of OnSet. The release does not point the knob, so OnSet reports the Value already
  // stored.
  if (event->modifiers() & Qt::ControlModifier) {
    emit OnCtrlClick(this);
  } else {
    emit OnSet(this, scale_.Value());
  }
}

}  // namespace zorvane

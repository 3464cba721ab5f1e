// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WheelTarget: the control (or tool window) the mouse last moved over in a
// tool window. Knobs and wheel track bars make themselves the target on every
// mouse move; a tool window's wheel handler steps whatever it holds.
//
// It does not own what it refers to, and it cannot dangle: once the widget is
// destroyed it reads as empty. Starts empty.
//
// GUI thread only.

#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace zorvane {

extern QPointer<QWidget> WheelTarget;

// A tool window's own mouse move. Moves its children leave unhandled come up
// to the window too; only the window's free area makes it the target.
inline void TargetFreeArea(QWidget* window, const QMouseEvent& event) {
  if (window->childAt(event.position().toPoint()) == nullptr)
    WheelTarget = window;
}

// A tool window's wheel: always handled by the window, so the focused control
// never steps itself; the target is stepped if it is a `Control` (a knob in
// the view window, a track bar in the detector window), else nothing moves.
template <class Control>
void StepWheelTarget(QWheelEvent& event) {
  event.accept();
  if (auto* control = qobject_cast<Control*>(WheelTarget.data()))
    control->WheelStep(event.angleDelta().y());
}

}  // namespace zorvane

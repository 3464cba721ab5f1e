#pragma once

// WheelTarget: the control (or tool window) the mouse last moved over in a
// tool window. Knobs and wheel track bars make themselves the target on every
// mouse move; a tool window's wheel handler steps whatever it holds.
//
// It does not own what it refers to, and it cannot dangle: once the widget is
// destroyed it reads as empty. Starts empty.
//
// GUI thread only.

#include <QPointer>
#include <QWidget>

namespace zorvane {

extern QPointer<QWidget> WheelTarget;

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window that only shows: the window system hands every pointer event
// over it (buttons, motion, the wheel, drag and drop) to the window beneath
// it, its parent, as if it were not there.
//
// On X11 the window gets an empty input shape (Qt does that for
// Qt::WindowTransparentForInput). Qt's Wayland client (6.4) does not act on
// that flag, so there the window's surface gets an empty input region of
// its own, and again whenever Qt gives the window a new surface: call
// KeepPassingInputThrough each time the window is exposed. The region takes
// effect with the surface's next commit (its next frame).
//
// GUI thread only.

class QWindow;

namespace zorvane {

// Before the window is created.
void PassInputThrough(QWindow& window);
// Once its surface exists (on each expose); nothing to do but on Wayland.
void KeepPassingInputThrough(QWindow& window);

}  // namespace zorvane

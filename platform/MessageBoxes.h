// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Modal message boxes as the program shows them: a text, a caption, an icon or
// none, and one "OK" button. While the program's main window is on the
// screen a box is its dialog: centred over it, above it, without minimise or
// maximise buttons. Before it is shown (the credits box) or after it is gone,
// a box is centred on the screen.
//
// GUI thread only. The box runs a nested event loop, so timers (the frame
// loop) and posted messages go on being handled while it is open.

#include <QString>

class QWidget;

namespace zorvane {

enum class BoxIcon { None, Information, Error };

// `informative`, when not empty, is said below the text in the box's usual
// smaller place (why it came, for instance).
void ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon,
                    const QString& informative = {});

// The window boxes belong to while it is visible: the main window, which sets
// itself when it is created and nullptr when it goes. Forgotten by itself if
// the window is destroyed first.
void SetBoxOwner(QWidget* owner);

// The application's title, the caption of boxes that name no other.
QString ApplicationTitle();

}  // namespace zorvane

#pragma once

// Modal message boxes as the program shows them: a text, a caption, an icon or
// none, and one "OK" button, centred on the screen.
//
// GUI thread only. The box runs a nested event loop, so timers (the frame
// loop) and posted messages go on being handled while it is open.

#include <QString>

namespace zorvane {

enum class BoxIcon { None, Information, Error };

void ShowMessageBox(const QString& text, const QString& caption, BoxIcon icon);

// The application's title, the caption of boxes that name no other.
QString ApplicationTitle();

}  // namespace zorvane

#pragma once

// Fonts named as the window descriptions name them ("MS Sans Serif",
// "Arial"), at exact pixel heights. fontconfig maps the names to the desktop's
// sans fonts (Arial to its metric-compatible Liberation Sans), so the layout
// keeps its proportions.
//
// GUI thread only (QFont needs the application's font database).

#include <QFont>
#include <QString>

namespace zorvane {

inline QFont PixelFont(const QString& family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace zorvane

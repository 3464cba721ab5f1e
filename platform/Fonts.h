// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fonts named as the window descriptions name them ("MS Sans Serif",
// "Arial"), and fitting captions to them.
//
// Neither name exists on a Linux desktop. Arial reaches its metric-compatible
// Liberation Sans through fontconfig; "MS Sans Serif" is mapped to the same
// family here (fontconfig would pick the default sans, which is much wider),
// so the windows and the text drawn over the scene keep their proportions.
//
// GUI thread only (QFont needs the application's font database).

#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace zorvane {

// The face every window and the scene's text use unless told otherwise.
inline const QString kDefaultFace = QStringLiteral("MS Sans Serif");

// `family` at an exact height in pixels (the windows' fonts).
QFont PixelFont(const QString& family, int pixels, bool bold = false);
// `family` at a size in points, as a painter's default font is sized (the
// text over the scene: it scales with the screen's resolution).
QFont PointFont(const QString& family, int points);

// Labels, check boxes and radio buttons grow to the right and down where
// their caption or indicator would be cut, never past their parent's edge and
// never away from the place the window description gives them; a label the
// edge stops is drawn with its letters a fraction of a pixel closer instead.
// Check boxes and radio buttons grow only to hold their indicator and one
// line of text, so a column of them keeps its pitch; a push button only where
// its caption would not fit its bevel.
void FitCaptions(QWidget* window);
// The same for a label whose text changes: it fits the widest of `texts`.
void FitCaptionToTexts(QLabel* label, const QStringList& texts);

}  // namespace zorvane

#pragma once

// Fonts named as the window descriptions name them ("MS Sans Serif",
// "Arial"), at exact pixel heights, and fitting captions to them.
//
// Neither name exists on a Linux desktop. Arial reaches its metric-compatible
// Liberation Sans through fontconfig; "MS Sans Serif" is mapped to the same
// family here (fontconfig would pick the default sans, which is much wider),
// so the windows keep their proportions.
//
// GUI thread only (QFont needs the application's font database).

#include <QFont>
#include <QString>

class QWidget;

namespace zorvane {

QFont PixelFont(const QString& family, int pixels, bool bold = false);

// Labels, check boxes, radio buttons and push buttons grow to the right and
// down where their caption would be cut. Positions stay.
void FitCaptions(QWidget* window);

}  // namespace zorvane

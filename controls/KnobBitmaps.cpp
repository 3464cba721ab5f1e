// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/KnobBitmaps.h"

namespace zorvane {

QImage LoadKnobBitmap(const QString& name) {
  const QImage loaded(QStringLiteral(":/knobs/%1.bmp").arg(name), "BMP");
  // Painting and the corner fill work on 32-bit pixels, whatever the file's depth.
  return loaded.isNull() ? loaded : loaded.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: how much of a picture of the scene is loud. Loud columns are
// red, quiet ones blue. Any thread.

#include <QImage>

namespace zorvane::test {

inline int RedPixels(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      red += qRed(p) > 150 && qRed(p) > qBlue(p) + 60 ? 1 : 0;
    }
  return red;
}

}  // namespace zorvane::test

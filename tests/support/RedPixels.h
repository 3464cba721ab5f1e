// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: how much of a picture of the scene is loud (loud columns are
// red, quiet ones blue), and how much of it is the overlay's text (neutral
// grey). Any thread.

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

// Pixels of neutral grey (red, green and blue alike) at least `least`
// bright, above the bottom `skipBottom` rows (the banner's line there).
inline int GreyPixels(const QImage& image, int least, int skipBottom = 0) {
  int grey = 0;
  for (int y = 0; y < image.height() - skipBottom; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      grey += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= least ? 1 : 0;
    }
  return grey;
}

}  // namespace zorvane::test

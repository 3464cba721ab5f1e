// SPDX-License-Identifier: GPL-3.0-or-later
// The knob bitmaps compiled into the program: present under their names,
// 16-colour files of the right sizes, faces whose light-grey corners are
// closed off by the rim, dots in their colours.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdint>

#include "controls/FloodFill.h"
#include "controls/KnobBitmaps.h"

namespace zorvane {
namespace {

constexpr QRgb kCornerGrey = 0xFFC0C0C0u;

struct Named {
  const char* name;
  int size;
};
constexpr Named kBitmaps[] = {
    {"KNOB26", 26}, {"KNOB85", 85}, {"KNOB85D", 85}, {"CTECKA1", 6}, {"CTECKA2", 3}, {"ZTECKA1", 6},
    {"ZTECKA2", 3}, {"MTECKA1", 6}, {"MTECKA2", 3},  {"STECKA1", 6}, {"STECKA2", 3},
};

uint32_t LittleEndian(const QByteArray& b, int at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(KnobBitmaps, EveryNameIsASixteenColourBitmapOfItsSize) {
  for (const Named& b : kBitmaps) {
    SCOPED_TRACE(b.name);
    QFile file(QStringLiteral(":/knobs/%1.bmp").arg(QLatin1String(b.name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(LittleEndian(bytes, 18, 4), static_cast<uint32_t>(b.size));  // width
    EXPECT_EQ(LittleEndian(bytes, 22, 4), static_cast<uint32_t>(b.size));  // height
    EXPECT_EQ(LittleEndian(bytes, 28, 2), 4u);                             // bits per pixel
    EXPECT_EQ(LittleEndian(bytes, 30, 4), 0u);                             // uncompressed
    const QImage image = LoadKnobBitmap(QLatin1String(b.name));
    EXPECT_EQ(image.size(), QSize(b.size, b.size));
  }
  EXPECT_TRUE(LoadKnobBitmap(QStringLiteral("KNOB99")).isNull());
}

// Fills one corner of a copy with a marker and reports what it reached.
TEST(KnobBitmaps, FaceCornersAreLightGreyAndSeparatedByTheRim) {
  for (const char* name : {"KNOB26", "KNOB85", "KNOB85D"}) {
    SCOPED_TRACE(name);
    const QImage face = LoadKnobBitmap(QLatin1String(name));
    const int w = face.width(), h = face.height();
    const QPoint seeds[] = {{1, 1}, {1, h - 2}, {w - 2, 1}, {w - 2, h - 2}};
    EXPECT_EQ(face.pixel(1, 1), kCornerGrey);
    for (const QPoint& seed : seeds)
      EXPECT_EQ(face.pixel(seed), kCornerGrey);

    // Each corner, filled on its own, reaches none of the others and not the
    // inside of the disc.
    for (const QPoint& seed : seeds) {
      QImage copy = face.copy();
      constexpr uint32_t kMarker = 0xFF123456u;
      FloodFill(reinterpret_cast<uint32_t*>(copy.bits()), w, h, copy.bytesPerLine() / 4, seed.x(),
                seed.y(), kCornerGrey, kMarker);
      for (const QPoint& other : seeds) {
        EXPECT_EQ(copy.pixel(other) == kMarker, other == seed)
            << seed.x() << "," << seed.y() << " reaches " << other.x() << "," << other.y();
      }
      const double centre = w / 2 + 0.5;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (copy.pixel(x, y) != kMarker)
            continue;
          EXPECT_GT(std::hypot(x + 0.5 - centre, y + 0.5 - centre), w / 2.0 - 1.5) << x << "," << y;
        }
      }
    }
  }
}

TEST(KnobBitmaps, RimIsLightUpperLeftAndDarkLowerRight) {
  for (const char* name : {"KNOB26", "KNOB85", "KNOB85D"}) {
    SCOPED_TRACE(name);
    const QImage face = LoadKnobBitmap(QLatin1String(name));
    const int w = face.width();
    const double centre = w / 2 + 0.5;
    // Along the diagonal, 2.2 (small) or 2.7 (large) pixels in from the edge.
    const double rim = w / 2.0 - (w > 60 ? 2.7 : 2.2);
    const int near = static_cast<int>(centre - rim / std::sqrt(2.0));
    const int far = static_cast<int>(centre + rim / std::sqrt(2.0));
    const int track = qGray(face.pixel(w / 2, w > 60 ? 8 : 5));  // where the dot runs
    EXPECT_GT(qGray(face.pixel(near, near)), track + 25);
    EXPECT_LT(qGray(face.pixel(far, far)), track - 40);
  }
  // The readout face's window is black in the middle.
  EXPECT_EQ(LoadKnobBitmap(QStringLiteral("KNOB85D")).pixel(42, 42), 0xFF000000u);
}

TEST(KnobBitmaps, DotsHaveTheirColoursAndBlendIntoTheFace) {
  const QImage face = LoadKnobBitmap(QStringLiteral("KNOB85"));
  const QRgb track = face.pixel(42, 42 - 34);  // where the dot runs at the top
  const struct {
    const char* stem;
    int channel;  // 0 red, 1 green, 2 blue, -1 grey
  } dots[] = {{"CTECKA", 0}, {"ZTECKA", 1}, {"MTECKA", 2}, {"STECKA", -1}};
  for (const auto& d : dots) {
    for (const char* suffix : {"1", "2"}) {
      const QString name = QLatin1String(d.stem) + QLatin1String(suffix);
      SCOPED_TRACE(name.toStdString());
      const QImage dot = LoadKnobBitmap(name);
      const QColor mid = dot.pixelColor(dot.width() / 2, dot.height() / 2);
      const int rgb[] = {mid.red(), mid.green(), mid.blue()};
      if (d.channel < 0) {
        EXPECT_LE(std::abs(rgb[0] - rgb[1]) + std::abs(rgb[1] - rgb[2]), 6);
        EXPECT_LT(rgb[0], qGray(track) - 40);  // visibly darker than the face
      } else {
        for (int i = 0; i < 3; ++i) {
          if (i != d.channel) {
            EXPECT_GT(rgb[d.channel], rgb[i] + 100);
          }
        }
      }
      // The large dot's corners are the face colour of its track, so the
      // opaque square blends in.
      if (dot.width() == 6) {
        EXPECT_EQ(dot.pixel(0, 0), track);
        EXPECT_EQ(dot.pixel(5, 5), track);
      }
    }
  }
}

}  // namespace
}  // namespace zorvane

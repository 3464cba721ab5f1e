// SPDX-License-Identifier: GPL-3.0-or-later
// The cell under a pixel follows what the device drew: in frames of a tone
// from several camera positions, every pixel of the tone's red columns picks
// the tone's band, every pixel of the surface's green ridge that band or one
// beside it, and the bare background picks nothing; all to within a pixel
// along the edges, where the device's rounding decides.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

#include "controls/KnobB.h"
#include "controls/Nahled_f.h"
#include "scene/reading/CellPicking.h"
#include "tests/render/RenderFixture.h"

namespace zorvane {
namespace {

class PickingRenderTest : public RenderTest {
 protected:
  // Blocks of a tone in the middle of FFT bin 10: band 8 of the 24 x 24 grid.
  void PlayTone() {
    window().ShowBanner = false;
    std::vector<int16_t> block(2048);
    for (int b = 0; b < 6; ++b) {
      for (int i = 0; i < 2048; ++i)
        block[static_cast<size_t>(i)] = static_cast<int16_t>(
            12000.0 * std::sin(2.0 * std::numbers::pi * 10 * (b * 2048 + i) / 4096.0));
      window().StoreBlock(block.data());
      window().MakeNewRow();
    }
    window().FillSurface();
  }
};

constexpr int kToneBand = 8;

TEST_F(PickingRenderTest, PickedCellsAreTheDrawnOnes) {
  struct Camera {
    int tilt, turn, distance;
  };
  int redSeen = 0, greenSeen = 0;
  for (const bool surface : {false, true}) {
    for (const Camera c : {Camera{300, -100, 100}, Camera{120, 150, 80}, Camera{800, -40, 150}}) {
      SCOPED_TRACE(testing::Message()
                   << (surface ? "columns and surface" : "columns") << ", camera " << c.tilt << "/"
                   << c.turn << "/" << c.distance);
      view().ChPlocha->setChecked(surface);
      view().KnUhPoh->setValue(c.tilt);
      view().KnobB1->setValue(c.turn);
      view().KnobB2->setValue(c.distance);
      PlayTone();
      const QImage frame = Frame().convertToFormat(QImage::Format_RGB32);
      const SceneView view = SceneView::For(window().Controls(), window().DistanceOffset,
                                            frame.width(), frame.height());
      // What the ray through a pixel's centre meets and what the device
      // fills differ by rounding along the edges: a pixel counts when it or
      // one of its four neighbours picks as its colour says.
      const auto within = [&](int x, int y, const std::function<bool(const PickedCell&)>& good) {
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          if (good(PickCell(view, window(), window().Surface().Shown(window()), window().Controls(),
                            {x + dx + 0.5, y + dy + 0.5})))
            return true;
        return false;
      };
      const auto isTone = [](const PickedCell& c) { return c.found && c.band == kToneBand; };
      const auto nearTone = [](const PickedCell& c) {
        return c.found && std::abs(c.band - kToneBand) <= 1;
      };
      const auto isNothing = [](const PickedCell& c) { return !c.found; };
      int red = 0, redRight = 0, green = 0, greenNear = 0, black = 0, blackMissed = 0;
      // Every fourth pixel both ways.
      for (int y = 0; y < frame.height(); y += 4) {
        for (int x = 0; x < frame.width(); x += 4) {
          const QRgb p = frame.pixel(x, y);
          const bool isRed = qRed(p) > 150 && qGreen(p) < 60 && qBlue(p) < 90;
          const bool isGreen = qGreen(p) > 90 && qGreen(p) > 2 * qRed(p) && qBlue(p) < 60;
          const bool isBlack = qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
          if (isRed && !surface) {
            ++red;
            redRight += within(x, y, isTone);
          } else if (isGreen && surface) {
            ++green;
            greenNear += within(x, y, nearTone);
          } else if (isBlack) {
            ++black;
            blackMissed += within(x, y, isNothing);
          }
        }
      }
      redSeen += red;
      greenSeen += green;
      std::printf("%s camera %d/%d/%d: red %d (%d), green %d (%d), black %d (%d)\n",
                  surface ? "surface" : "columns", c.tilt, c.turn, c.distance, red, redRight, green,
                  greenNear, black, blackMissed);
      if (!surface) {
        EXPECT_GE(redRight * 1000, red * 995) << redRight << " of " << red;
      } else {
        EXPECT_GE(greenNear * 1000, green * 995) << greenNear << " of " << green;
      }
      EXPECT_GT(black, 1000);
      EXPECT_GE(blackMissed * 1000, black * 995) << blackMissed << " of " << black;
    }
  }
  // The tone is in sight: its columns from every camera, its ridge from most.
  EXPECT_GT(redSeen, 1000);
  EXPECT_GT(greenSeen, 300);
}

}  // namespace
}  // namespace zorvane

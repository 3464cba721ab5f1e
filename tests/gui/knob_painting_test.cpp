// SPDX-License-Identifier: GPL-3.0-or-later
// How the bitmap knob looks, read back from rendered images of the widget:
// where the dot lands, the face's corners against the window behind, the
// grey dot of a disabled knob and the readout.

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/KnobB.h"
#include "controls/KnobBitmaps.h"

namespace zorvane {
namespace {

QImage Render(TKnobB& knob) {
  return knob.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool BlockEquals(const QImage& image, const QImage& block, int x0, int y0) {
  for (int y = 0; y < block.height(); ++y) {
    for (int x = 0; x < block.width(); ++x) {
      if (image.pixel(x0 + x, y0 + y) != block.pixel(x, y))
        return false;
    }
  }
  return true;
}

// Every top-left corner at which the dot bitmap appears in the image.
std::vector<QPoint> FindDot(const QImage& image, const QImage& dot) {
  std::vector<QPoint> found;
  for (int y = 0; y + dot.height() <= image.height(); ++y) {
    for (int x = 0; x + dot.width() <= image.width(); ++x) {
      if (BlockEquals(image, dot, x, y))
        found.emplace_back(x, y);
    }
  }
  return found;
}

// Columns of the readout window that hold pixels mostly of one channel
// (0 red, 1 green): the digits.
std::pair<int, int> DigitColumns(const QImage& image, int channel) {
  int left = image.width(), right = -1;
  for (int y = 34; y <= 51; ++y) {
    for (int x = 22; x <= 62; ++x) {
      const QColor c = image.pixelColor(x, y);
      const int main = channel == 0 ? c.red() : c.green();
      const int other = channel == 0 ? c.green() : c.red();
      if (main > 100 && other < 60 && c.blue() < 60) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {left, right};
}

class KnobPaintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 200);
    knob = new TKnobB(&window);
    knob->setDolniMez(-200);
    knob->setHorniMez(200);
  }
  void SetBackground(const QColor& colour) {
    QPalette p = window.palette();
    p.setColor(window.backgroundRole(), colour);
    window.setPalette(p);
  }

  QWidget window;
  TKnobB* knob = nullptr;
};

TEST_F(KnobPaintingTest, DotLandsWhereTheAngleSays) {
  struct Case {
    TKnobB::TKnobSize size;
    int32_t value;
    QPoint topLeft;
  };
  const Case cases[] = {
      {TKnobB::ksMaly, -200, {9, 19}},     {TKnobB::ksMaly, 0, {12, 4}},
      {TKnobB::ksMaly, 200, {15, 19}},     {TKnobB::ksVelky, -200, {26, 70}},
      {TKnobB::ksVelky, 0, {39, 5}},       {TKnobB::ksVelky, 200, {52, 70}},
      {TKnobB::ksDigital, -200, {26, 70}}, {TKnobB::ksDigital, 0, {39, 5}},
      {TKnobB::ksDigital, 200, {52, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " value " << c.value);
    knob->setSize(c.size);
    knob->setValue(c.value);
    EXPECT_EQ(FindDot(Render(*knob), knob->DotBitmap()), std::vector<QPoint>{c.topLeft});
  }
}

TEST_F(KnobPaintingTest, CornersTakeTheWindowsBackground) {
  const QColor background(30, 60, 90);
  SetBackground(background);
  for (TKnobB::TKnobSize size : {TKnobB::ksMaly, TKnobB::ksVelky, TKnobB::ksDigital}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    knob->setSize(size);
    knob->setValue(0);  // dot at the top, clear of the corners
    const QImage face = LoadKnobBitmap(size == TKnobB::ksMaly    ? "KNOB26"
                                       : size == TKnobB::ksVelky ? "KNOB85"
                                                                 : "KNOB85D");
    const QImage shown = Render(*knob);
    const QRect dot(knob->CenterX() - 4, 0, 9, 14);
    const QRect readout(20, 32, 45, 22);
    const double centre = knob->CenterX() + 0.5;
    int recoloured = 0;
    for (int y = 0; y < face.height(); ++y) {
      for (int x = 0; x < face.width(); ++x) {
        if (dot.contains(x, y))
          continue;
        if (size == TKnobB::ksDigital && readout.contains(x, y))
          continue;
        const QRgb before = face.pixel(x, y);
        const QRgb after = shown.pixel(x, y);
        const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
        if (before != after) {
          // Only corner grey changes, and only into the background.
          EXPECT_EQ(before, qRgb(192, 192, 192)) << x << "," << y;
          EXPECT_EQ(after, background.rgb()) << x << "," << y;
          ++recoloured;
        }
        // Clearly outside the disc: always the background now.
        if (d > face.width() / 2.0 + 0.75) {
          EXPECT_EQ(after, background.rgb()) << x << "," << y;
        }
        // The disc's inner part is untouched.
        if (d < face.width() / 2.0 - 4) {
          EXPECT_EQ(after, before) << x << "," << y;
        }
      }
    }
    EXPECT_GT(recoloured, face.width());
  }
}

TEST_F(KnobPaintingTest, LightGreyBackgroundLeavesTheFaceAlone) {
  SetBackground(QColor(192, 192, 192));
  knob->setSize(TKnobB::ksMaly);
  Render(*knob);
  EXPECT_EQ(knob->FaceBitmap(), LoadKnobBitmap("KNOB26"));
  // The recolouring stays in the face: a later background is matched from it.
  SetBackground(QColor(250, 250, 250));
  Render(*knob);
  EXPECT_EQ(knob->FaceBitmap().pixel(1, 1), qRgb(250, 250, 250));
  EXPECT_EQ(knob->FaceBitmap().pixel(24, 24), qRgb(250, 250, 250));
}

TEST_F(KnobPaintingTest, DisabledKnobShowsTheGreyDotAndKeepsItsDigits) {
  knob->setSize(TKnobB::ksDigital);
  knob->setColor(TKnobB::kcGreen);
  knob->setValue(-200);
  knob->setEnabled(false);
  EXPECT_EQ(knob->DotBitmap(), LoadKnobBitmap("STECKA1"));
  const QImage disabled = Render(*knob);
  EXPECT_EQ(FindDot(disabled, LoadKnobBitmap("STECKA1")), (std::vector<QPoint>{{26, 70}}));
  EXPECT_EQ(knob->DigitColor(), QColor(0, 255, 0));
  const auto [left, right] = DigitColumns(disabled, 1);  // still green digits
  EXPECT_GT(right - left, 10);

  // A colour chosen while disabled shows once the knob is enabled again.
  knob->setColor(TKnobB::kcBlue);
  EXPECT_EQ(knob->DotBitmap(), LoadKnobBitmap("STECKA1"));
  EXPECT_EQ(knob->DigitColor(), QColor(0, 255, 0));
  knob->setEnabled(true);
  EXPECT_EQ(knob->DotBitmap(), LoadKnobBitmap("MTECKA1"));
  EXPECT_EQ(knob->DigitColor(), QColor(0, 255, 255));

  // Disabling the window disables the knob with it.
  knob->setSize(TKnobB::ksMaly);
  window.setEnabled(false);
  EXPECT_EQ(knob->DotBitmap(), LoadKnobBitmap("STECKA2"));
}

TEST_F(KnobPaintingTest, DigitColoursFollowThePointerColour) {
  const struct {
    TKnobB::TKnobColor color;
    const char* dot;
    QColor digits;
  } cases[] = {{TKnobB::kcRed, "CTECKA1", QColor(255, 0, 0)},
               {TKnobB::kcGreen, "ZTECKA1", QColor(0, 255, 0)},
               {TKnobB::kcBlue, "MTECKA1", QColor(0, 255, 255)}};
  for (const auto& c : cases) {
    knob->setColor(c.color);
    EXPECT_EQ(knob->DotBitmap(), LoadKnobBitmap(c.dot)) << c.dot;
    EXPECT_EQ(knob->DigitColor(), c.digits) << c.dot;
  }
}

TEST_F(KnobPaintingTest, ReadoutShowsNegativeValuesCentred) {
  knob->setSize(TKnobB::ksDigital);
  knob->setValue(-150);
  const auto [left, right] = DigitColumns(Render(*knob), 0);
  ASSERT_LE(left, right) << "no digits drawn";
  EXPECT_NEAR((left + right) / 2.0, knob->CenterX() + 0.5, 1.5);

  // The minus sign adds width on the left of "150".
  knob->setValue(150);
  const auto [left150, right150] = DigitColumns(Render(*knob), 0);
  EXPECT_GE((right - left) - (right150 - left150), 3);
  EXPECT_NEAR((left150 + right150) / 2.0, knob->CenterX() + 0.5, 1.5);
}

}  // namespace
}  // namespace zorvane

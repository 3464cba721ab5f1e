// SPDX-License-Identifier: GPL-3.0-or-later
// The real scene code through the frame loop: a known history drawn by
// DrawColumns / DrawSurface with the camera of the knobs, checked at the
// pixels the camera puts the cells on.

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "RenderFixture.h"
#include "app/FrameLoop.h"
#include "app/StoredTexts.h"
#include "app/TextScrambler.h"
#include "controls/KnobB.h"
#include "scene/Columns.h"

namespace zorvane {
namespace {

constexpr int32_t kGrid = 16;
constexpr int16_t kLoud = 6300;  // scaled 6.4: colour saturated, 6.4 units high

void SetLevel(SpectrumState& state, int32_t band, int32_t age, int16_t level) {
  state.SpectrumHistory[static_cast<size_t>(band * kHistoryRows + age)] = level;
}

bool Greyish(const Rgb& c) {
  return c.r > 0x30 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12;
}

// Count of greyish (text) pixels in the rectangle.
int TextPixels(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
      if (Greyish(PixelAt(image, x, y)))
        ++n;
  return n;
}

class SceneRender : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure())
      return;
    window().SetGridSize(kGrid, kGrid);
  }

  Matrix4 World() {
    return CameraWorldMatrix(view().KnUhPoh->Value(), view().KnobB1->Value(),
                             view().KnobB2->Value(), window().DistanceOffset);
  }
  // Pixel of a point given in grid cells (band, height, row).
  QPoint Cell(float band, float height, float row) {
    const float offset = GridCentreOffset(kGrid);
    return Project(World(), {band - offset, height, row - offset}, width_, height_).toPoint();
  }
  Rgb At(const QImage& image, QPoint p) { return PixelAt(image, p.x(), p.y()); }
};

TEST_F(SceneRender, ColumnsStandWhereTheCameraPutsThemInCellColoursLitFromTheUpperLeft) {
  SetLevel(window(), 3, 4, kLoud);
  SetLevel(window(), 12, 4, 3000);  // scaled 3.1: purple, too dim to saturate when lit
  const QImage image = Frame();
  const float half = ColumnWidth(view().KnSirka->Value()) / 2;

  const Rgb loudTop = At(image, Cell(3, 6.4f, 4));
  EXPECT_GT(loudTop.r, 120) << loudTop;
  EXPECT_LT(loudTop.g, 40) << loudTop;
  EXPECT_LT(loudTop.b, 40) << loudTop;

  const Rgb quietTop = At(image, Cell(12, 0.1f, 10));
  EXPECT_GT(quietTop.b, 100) << quietTop;
  EXPECT_LT(quietTop.r, 40) << quietTop;

  // The front face looks towards the light, the right face away from it.
  const Rgb front = At(image, Cell(12, 1.5f, 4 - half));
  const Rgb right = At(image, Cell(12 + half, 1.5f, 4));
  EXPECT_GT(right.r, 40) << right;  // visible, lit by the ambient terms
  EXPECT_GT(front.r, right.r + 40) << front << " vs " << right;

  // Between the cells, and outside the grid, the black background.
  const Rgb gap = At(image, Cell(7.5f, 0.0f, 7.5f));
  EXPECT_LT(gap.r + gap.g + gap.b, 30) << gap;
  EXPECT_EQ(At(image, {width_ - 3, 3}).r, 0);

  // One primitive type, one render state: the whole grid is one run.
  EXPECT_EQ(device().LastSceneRuns(), 1);
}

TEST_F(SceneRender, WithTransparencyNothingIsHiddenByTheDepthBuffer) {
  view().KnobB1->setValue(0);
  view().KnSirka->setValue(1000);
  states().ChColors->setChecked(false);  // grey columns, far from saturating
  // A tall column in the newest row in front of the foot of one in row 8.
  SetLevel(window(), 7, 0, kLoud);
  SetLevel(window(), 6, 8, kLoud);
  const float half = ColumnWidth(view().KnSirka->Value()) / 2;
  const QPoint nearFace = Cell(6, 0.5f, 8 - half);
  const Rgb opaque = At(Frame(), nearFace);

  states().ChAlpha->setChecked(true);
  const Rgb transparent = At(Frame(), nearFace);
  // Opaque, the near column hides the far one; with transparency the far
  // column's face adds into the pixel.
  EXPECT_GT(opaque.r, 40) << opaque;
  EXPECT_GT(transparent.r, opaque.r + 20) << transparent << " vs " << opaque;
}

TEST_F(SceneRender, RowsOfPointsAndLinesDrawCornersAndEdgesOnly) {
  view().KnSirka->setValue(1000);  // wide columns: faces well apart from edges
  SetLevel(window(), 3, 4, kLoud);
  const float half = ColumnWidth(view().KnSirka->Value()) / 2;
  auto anyRed = [](const QImage& image, QPoint p) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Rgb c = PixelAt(image, p.x() + dx, p.y() + dy);
        if (c.r > 100 && c.g < 60 && c.b < 60)
          return true;
      }
    return false;
  };
  struct Case {
    int32_t type;
    bool faceInside, topEdgeMiddle, corner;
  };
  for (const Case c :
       {Case{D3DPT_POINTLIST, false, false, true}, Case{D3DPT_LINESTRIP, false, true, true},
        Case{D3DPT_TRIANGLESTRIP, true, true, true}}) {
    SCOPED_TRACE(c.type);
    window().RowPrimitiveTypes.fill(c.type);
    const QImage image = Frame();
    // Off the front face's diagonal, which the line strip draws.
    EXPECT_EQ(anyRed(image, Cell(3 - half / 2, 4.8f, 4 - half)), c.faceInside);
    EXPECT_EQ(anyRed(image, Cell(3, 6.4f, 4 - half)), c.topEdgeMiddle);
    EXPECT_EQ(anyRed(image, Cell(3 - half, 6.4f, 4 - half)), c.corner);
  }
}

TEST_F(SceneRender, SurfaceTakesItsVertexColoursQuietRedLoudGreen) {
  view().ChSloupce->setChecked(false);
  view().ChPlocha->setChecked(true);
  for (int32_t band = 11; band < kGrid; ++band)
    for (int32_t age = 0; age < kGrid; ++age)
      SetLevel(window(), band, age, kLoud);
  window().FillSurface();
  const QImage image = Frame();

  const Rgb quiet = At(image, Cell(3, 0.1f, 3));
  EXPECT_GT(quiet.r, 80) << quiet;
  EXPECT_LT(quiet.g, 40) << quiet;
  EXPECT_LT(quiet.b, 40) << quiet;

  const Rgb loud = At(image, Cell(13, 6.4f, 8));
  EXPECT_GT(loud.g, 80) << loud;
  EXPECT_GT(loud.g, 2 * loud.r) << loud;
  EXPECT_LT(loud.b, 60) << loud;

  EXPECT_EQ(device().LastSceneRuns(), 1);
}

TEST_F(SceneRender, DrawsAsFewRunsAsTheStatesAllow) {
  struct Case {
    bool columns, surface;
    int32_t lineRows;  // newest rows drawn as line strips
    int32_t draws;
  };
  for (const Case c : {Case{true, true, 0, 2}, Case{true, false, 4, 2}, Case{true, true, 4, 4},
                       Case{false, false, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.columns << c.surface << " " << c.lineRows);
    view().ChSloupce->setChecked(c.columns);
    view().ChPlocha->setChecked(c.surface);
    for (int32_t r = 0; r < kHistoryRows; ++r)
      window().RowPrimitiveTypes[static_cast<size_t>(r)] =
          r < c.lineRows ? D3DPT_LINESTRIP : D3DPT_TRIANGLESTRIP;
    Frame();
    EXPECT_EQ(device().LastSceneRuns(), c.draws);
  }
}

TEST_F(SceneRender, WhiteBackgroundFillsTheFrame) {
  states().ChWhite->setChecked(true);
  const QImage image = Frame();
  for (const QPoint p : {QPoint(2, 2), QPoint(width_ - 3, 3), QPoint(width_ - 3, height_ / 2)}) {
    const Rgb c = At(image, p);
    EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << c;
  }
}

TEST_F(SceneRender, FrameRateTextOnlyWhenAskedFor) {
  view().ChSloupce->setChecked(false);
  window().ShowBanner = false;
  const QRect corner(0, 0, 80, 24);
  EXPECT_EQ(TextPixels(Frame(), corner), 0);

  states().ChFPS->setChecked(true);
  const QImage image = Frame();
  EXPECT_GT(TextPixels(image, QRect(4, 4, 60, 14)), 10);
  // Grey text, never brighter than its colour; nothing left of or above (4, 4).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      EXPECT_LE(At(image, {x, y}).r, 0x80 + 4);
  EXPECT_EQ(TextPixels(image, QRect(0, 0, 3, 24)), 0);
  EXPECT_EQ(TextPixels(image, QRect(0, 0, 80, 3)), 0);

  // The scene's render states do not reach the text: a wireframe scene with
  // columns still gets the same solid text.
  view().ChSloupce->setChecked(true);
  states().ChWireframe->setChecked(true);
  const QImage wire = Frame();
  const QRect text(4, 4, 60, 14);
  EXPECT_EQ(wire.copy(text), image.copy(text));
}

TEST_F(SceneRender, BannerSitsAtTheBottomLeftWhileShown) {
  view().ChSloupce->setChecked(false);
  const QImage shown = Frame();
  EXPECT_GT(TextPixels(shown, QRect(10, height_ - 24, 250, 16)), 30);
  EXPECT_EQ(TextPixels(shown, QRect(0, height_ - 24, 9, 24)), 0);
  EXPECT_EQ(TextPixels(shown, QRect(0, height_ - 60, width_, 35)), 0);

  window().ShowBanner = false;
  EXPECT_EQ(TextPixels(Frame(), QRect(0, height_ - 40, width_, 40)), 0);
}

// The banner in the windows' face (Liberation Sans for MS Sans Serif) at 8
// points: its ink is as wide as that font makes it, not as the toolkit's
// default face would.
TEST_F(SceneRender, OverlayTextIsInTheWindowsFaceAtEightPoints) {
  view().ChSloupce->setChecked(false);
  const QImage image = Frame();
  const QRect rows(0, height_ - OverlayText::kBannerFromBottom, width_, 20);
  int left = width_, right = -1;
  for (int y = rows.top(); y <= rows.bottom(); ++y)
    for (int x = 0; x < width_; ++x)
      if (Greyish(PixelAt(image, x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, left) << "no banner drawn";

  const std::string stored = UnscrambleText(BannerText);
  const QString banner = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
  const QFont font = OverlayFont();
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(font.pointSize(), 8);
  const int expected = QFontMetrics(font, window().DXDraw).tightBoundingRect(banner).width();
  EXPECT_NEAR(right - left + 1, expected, 3);

  QFont toolkitDefault;
  toolkitDefault.setPointSize(8);
  const int other = QFontMetrics(toolkitDefault, window().DXDraw).tightBoundingRect(banner).width();
  // Where the default face is much wider (DejaVu Sans), the text is not in it.
  if (std::abs(other - expected) > 6) {
    EXPECT_GT(std::abs(right - left + 1 - other), 3) << "drawn in the toolkit's default face";
  }
}

TEST_F(SceneRender, FrameMarksItselfDrawnFollowsTheHeightKnobAndRunsTheMotion) {
  view().KnVyska->setValue(300);
  view().ChPohyb->setChecked(true);
  view().KnUhPoh->setValue(900);
  view().KnobB1->setValue(-180);
  window().FrameDrawn = false;
  Frame();
  EXPECT_TRUE(window().FrameDrawn);
  EXPECT_EQ(window().HeightScale, 1.5f);
  EXPECT_EQ(view().KnUhPoh->Value(), 500);  // phases 0 at the start
  EXPECT_EQ(view().KnobB1->Value(), 0);

  // Frozen: the knobs stay and the motion keeps its state.
  window().Loop().Motion.TiltPhase = 1.0f;
  view().KnUhPoh->setValue(321);
  view().ChZmrazit->setChecked(true);
  Frame();
  view().ChZmrazit->setChecked(false);
  EXPECT_EQ(view().KnUhPoh->Value(), 321);
  EXPECT_EQ(window().Loop().Motion.TiltPhase, 1.0f);
}

TEST_F(SceneRender, AHiddenDisplayDrawsNothingAndMarksNothing) {
  view().ChPohyb->setChecked(true);
  view().KnUhPoh->setValue(900);
  window().hide();
  window().FrameDrawn = false;
  window().DXTimerTimer(1);
  EXPECT_FALSE(window().FrameDrawn);
  EXPECT_EQ(view().KnUhPoh->Value(), 900);
  window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  window().DXTimerTimer(1);
  EXPECT_TRUE(window().FrameDrawn);
}

}  // namespace
}  // namespace zorvane

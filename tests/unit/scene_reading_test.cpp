// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the picture: the projection of grid points against the camera's
// matrices, the cell under known pointer positions over a table of camera
// positions, grid sizes and meshes, the scales' labels laid out at each of
// those (each at its frequency or time, none overlapping another, none over
// the newest row, all on the surface), and the time labels when rows come
// slower than blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/SpectrumState.h"
#include "scene/Camera.h"
#include "scene/draw/SpectrumSurface.h"
#include "scene/reading/AxisLabels.h"
#include "scene/reading/CellPicking.h"
#include "scene/reading/SceneView.h"

namespace zorvane {
namespace {

struct CameraCase {
  int32_t tilt, turn, distance;
};
// The start, the knobs' extremes and some in between.
constexpr CameraCase kCameras[] = {{300, -100, 100}, {50, -200, 50}, {970, 200, 300},
                                   {970, -200, 50},  {50, 200, 300}, {600, 0, 150},
                                   {120, 150, 80},   {800, -60, 220}};
constexpr int32_t kGrids[] = {16, 24, 64};
// Every size the view window offers, and the smallest the grid takes.
constexpr int32_t kLabelGrids[] = {2, 16, 24, 32, 64};

class SceneReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.HeightScale = 0.5f;
    state.UseColors = true;
  }

  void SetLevel(int32_t band, int32_t age, int16_t level) {
    state.SpectrumHistory[static_cast<size_t>(band * kHistoryRows + age)] = level;
  }

  void Grid(int32_t size, bool columns, bool surface) {
    state.ShowColumns = columns;
    state.ShowSurface = surface;
    state.SetGridSize(size, size);
  }

  SceneControls Camera(const CameraCase& c) const {
    SceneControls controls;
    controls.TiltKnob = c.tilt;
    controls.TurnKnob = c.turn;
    controls.DistanceKnob = c.distance;
    return controls;
  }

  SceneState state;
};

// The projection is the device's: clip = eye x projection, divided by w,
// mapped onto the viewport; eye = grid point x world.
TEST_F(SceneReadingTest, ProjectionFollowsTheCameraMatrices) {
  for (const CameraCase& c : kCameras) {
    const Matrix4 world = CameraWorldMatrix(c.tilt, c.turn, c.distance, 2.0f);
    const Matrix4 projection = ProjectionMatrix(1.0, 800, 450);
    const SceneView view(world, projection, 800, 450);
    for (const Point3 p : {Point3{0, 0, 0}, Point3{-3, 2, 4}, Point3{5.5, 0, -2}}) {
      double v[4] = {p.x, p.y, p.z, 1.0}, eye[4] = {}, clip[4] = {};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          eye[j] += v[i] * world.m[i][j];
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          clip[j] += eye[i] * projection.m[i][j];
      Pixel pixel;
      ASSERT_TRUE(view.Project(p, pixel));
      EXPECT_NEAR(pixel.x, (clip[0] / clip[3] + 1.0) * 400.0, 1e-3);
      EXPECT_NEAR(pixel.y, (1.0 - clip[1] / clip[3]) * 225.0, 1e-3);
      EXPECT_NEAR(view.Depth(p), eye[2], 1e-4);
      // The ray through that pixel passes through the point.
      Point3 o, d;
      view.RayThrough(pixel, o, d);
      const double t = (p.z - o.z) / d.z;
      EXPECT_NEAR(o.x + t * d.x, p.x, 1e-3);
      EXPECT_NEAR(o.y + t * d.y, p.y, 1e-3);
    }
  }
}

// A spike among low cells: the pointer on the projected middle of its top
// (a column's top face, the surface's point) picks that cell, from every
// camera position, on every grid size, with columns, surface or both.
TEST_F(SceneReadingTest, PickingAKnownCell) {
  struct Mesh {
    bool columns, surface;
  };
  int picks = 0;
  for (const int32_t size : kGrids) {
    for (const Mesh mesh : {Mesh{true, false}, Mesh{false, true}, Mesh{true, true}}) {
      for (const CameraCase& c : kCameras) {
        const SceneControls controls = Camera(c);
        for (const auto& [band, age] :
             {std::pair{size / 2, 2}, std::pair{1, size - 2}, std::pair{size - 2, size / 3}}) {
          SCOPED_TRACE(testing::Message()
                       << size << " grid, columns " << mesh.columns << " surface " << mesh.surface
                       << ", camera " << c.tilt << "/" << c.turn << "/" << c.distance << ", cell "
                       << band << "/" << age);
          Grid(size, mesh.columns, mesh.surface);
          for (int32_t b = 0; b < size; ++b)
            for (int32_t a = 0; a < size; ++a)
              SetLevel(b, a, 200);
          SetLevel(band, age, 9000);
          state.FillSurface();
          const SceneView view = SceneView::For(controls, state.DistanceOffset, 640, 480);
          // A column's top face in its middle; on the surface, a point just
          // below the peak on the triangle in front of it (the peak itself
          // only grazes the ray of sight).
          float height;
          Point3 target;
          if (mesh.columns) {
            state.ColumnCell(band, age, height);
            target = {BandX(band, size), height, AgeZ(age, size)};
          } else {
            float front, frontRight;
            state.SurfaceCell(band, age, height);
            state.SurfaceCell(band, age - 1, front);
            state.SurfaceCell(band + 1, age - 1, frontRight);
            target = {BandX(band + 0.1, size), 0.8 * height + 0.1 * (front + frontRight),
                      AgeZ(age - 0.2, size)};
          }
          Pixel pixel;
          if (!view.Project(target, pixel) || pixel.x < 0 || pixel.y < 0 || pixel.x >= 640 ||
              pixel.y >= 480)
            continue;  // this camera does not show the cell
          const PickedCell picked = PickCell(view, state, state.ShownSurface(), controls, pixel);
          ASSERT_TRUE(picked.found);
          EXPECT_EQ(picked.band, band);
          EXPECT_EQ(picked.age, age);
          EXPECT_NEAR(picked.point.y, target.y, 0.15);
          ++picks;
        }
      }
    }
  }
  // Nearly every one is in view.
  EXPECT_GT(picks, 3 * 3 * 8 * 3 * 3 / 4);
}

// What lies in front is picked: a pointer on the front face of a newest-row
// column, the bare ground beside the grid, and the sky above it.
TEST_F(SceneReadingTest, PickingTakesTheNearestAndMissesTheOutside) {
  Grid(24, true, true);
  for (int32_t b = 0; b < 24; ++b)
    for (int32_t a = 0; a < 24; ++a)
      SetLevel(b, a, 8000);
  state.FillSurface();
  const SceneControls controls = Camera(kCameras[0]);
  const SceneView view = SceneView::For(controls, state.DistanceOffset, 640, 480);
  float height;
  state.ColumnCell(5, 0, height);
  Pixel front;
  ASSERT_TRUE(view.Project({BandX(5, 24), height * 0.5, AgeZ(0, 24) - 0.17}, front));
  const PickedCell picked = PickCell(view, state, state.ShownSurface(), controls, front);
  ASSERT_TRUE(picked.found);
  EXPECT_EQ(picked.band, 5);
  EXPECT_EQ(picked.age, 0);
  EXPECT_FALSE(PickCell(view, state, state.ShownSurface(), controls, {2.0, 2.0}).found);
  // Low cells, so the ray to the ground beside the grid passes over them.
  for (int32_t b = 0; b < 24; ++b)
    for (int32_t a = 0; a < 24; ++a)
      SetLevel(b, a, 0);
  state.FillSurface();
  Pixel beside;
  ASSERT_TRUE(view.Project({BandX(-4, 24), 0.0, AgeZ(3, 24)}, beside));
  EXPECT_FALSE(PickCell(view, state, state.ShownSurface(), controls, beside).found);
}

TextMeasure FixedMeasure() {
  return {[](const std::string& text) {
            // About the overlay font's advance: 6 pixels a character.
            size_t characters = 0;
            for (const char c : text)
              characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return 6.0 * static_cast<double>(characters);
          },
          13.0};
}

// Every label at the frequency or time it names, beside the projection of
// its anchor, whole on the surface, clear of the newest row, of every other
// label and of the boxes taken; at every camera, grid size and both axes.
TEST_F(SceneReadingTest, LabelsFollowTheProjectedGrid) {
  const LabelBox legend{520, 4, 116, 80};
  int frequencyLabels = 0, timeLabels = 0, views = 0, viewsWithNow = 0;
  for (const int32_t size : kLabelGrids) {
    for (const bool log : {false, true}) {
      for (const CameraCase& c : kCameras) {
        for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
          SCOPED_TRACE(testing::Message()
                       << size << " grid, " << (log ? "log" : "linear") << ", camera " << c.tilt
                       << "/" << c.turn << "/" << c.distance << ", " << width << "x" << height);
          state.SetLogFrequency(log);
          Grid(size, true, true);
          for (int32_t b = 0; b < size; ++b)
            SetLevel(b, 0, static_cast<int16_t>(1000 + 400 * (b % 7)));
          state.FillSurface();
          const SceneView view = SceneView::For(Camera(c), state.DistanceOffset, width, height);
          const std::vector<AxisLabel> labels =
              LayOutAxisLabels(view, state, state.ShownSurface(), FixedMeasure(), ",", {legend});
          const std::vector<Outline> outlines =
              NewestRowOutlines(view, state, state.ShownSurface());
          const FrequencyAxis axis = state.AxisInUse();
          for (size_t i = 0; i < labels.size(); ++i) {
            const AxisLabel& label = labels[i];
            SCOPED_TRACE(label.text);
            const LabelBox& box = label.box;
            EXPECT_GE(box.x, 0);
            EXPECT_GE(box.y, 0);
            EXPECT_LE(box.x + box.width, width);
            EXPECT_LE(box.y + box.height, height);
            EXPECT_FALSE(BoxMeetsOutlines(box, outlines));
            // Independently of the outlines: no corner or face centre of a
            // newest-row column lies inside the label.
            for (int32_t b = 0; b < size; ++b) {
              float top;
              state.ColumnCell(b, 0, top);
              for (const double x : {-0.5, 0.0, 0.5})
                for (const double y : {0.0, 0.5 * top, static_cast<double>(top)})
                  for (const double z : {-0.5, 0.0, 0.5}) {
                    Pixel p;
                    if (view.Project({BandX(b + x, size), y, AgeZ(z, size)}, p)) {
                      EXPECT_FALSE(p.x > box.x && p.x < box.x + box.width && p.y > box.y &&
                                   p.y < box.y + box.height)
                          << "band " << b;
                    }
                  }
            }
            EXPECT_FALSE(box.Overlaps(legend));
            for (size_t j = 0; j < i; ++j)
              EXPECT_FALSE(box.Overlaps(labels[j].box)) << labels[j].text;
            // The anchor is the grid point of the value, the box beside its
            // projection.
            if (label.kind == AxisLabel::Kind::Frequency) {
              EXPECT_NEAR(label.anchor.x, BandX(axis.PositionOf(label.value) - 0.5, size), 1e-9);
              EXPECT_LT(label.anchor.z, AgeZ(-0.5, size));
              EXPECT_EQ(label.text, FrequencyText(label.value, ","));
              ++frequencyLabels;
            } else {
              EXPECT_GT(std::fabs(label.anchor.x), BandX(size - 0.5, size));
              EXPECT_EQ(label.text, std::to_string(static_cast<int>(label.value)) + " s");
              ++timeLabels;
            }
            Pixel anchor;
            ASSERT_TRUE(view.Project(label.anchor, anchor));
            const double dx = std::max({box.x - anchor.x, 0.0, anchor.x - box.x - box.width});
            const double dy = std::max({box.y - anchor.y, 0.0, anchor.y - box.y - box.height});
            EXPECT_LE(std::hypot(dx, dy), 250.0);
          }
          ++views;
          viewsWithNow += std::any_of(labels.begin(), labels.end(), [](const AxisLabel& l) {
            return l.kind == AxisLabel::Kind::Time && l.value == 0.0;
          });
          // Round values: the linear steps are 1, 2 or 5 times a power of
          // ten, the logarithmic ones from the fixed list.
          std::vector<double> hz;
          for (const AxisLabel& label : labels)
            if (label.kind == AxisLabel::Kind::Frequency)
              hz.push_back(label.value);
          if (!log && hz.size() >= 2) {
            const double step = hz[1] - hz[0];
            const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                        std::fabs(mantissa - 5) < 1e-6)
                << step;
          }
          for (const double f : hz)
            if (log) {
              const double m = f / std::pow(10.0, std::floor(std::log10(f) + 1e-9));
              EXPECT_TRUE(std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 ||
                          std::fabs(m - 5) < 1e-6)
                  << f;
            }
        }
      }
    }
  }
  // Most views show both scales.
  EXPECT_GT(frequencyLabels, 5 * 2 * 8 * 2 * 2);
  EXPECT_GT(timeLabels, 5 * 2 * 8 * 2);
  std::printf("%d of %d views show \"0 s\"\n", viewsWithNow, views);
  EXPECT_GE(viewsWithNow * 10, views * 9);
}

// From the start camera, the 24 x 24 grid shows both scales: the
// logarithmic axis's round values, "0 s" and the second the rows reach.
TEST_F(SceneReadingTest, StartViewShowsBothScales) {
  state.SetLogFrequency(true);
  Grid(24, true, false);
  const SceneView view = SceneView::For(SceneControls{}, state.DistanceOffset, 640, 480);
  const std::vector<AxisLabel> labels =
      LayOutAxisLabels(view, state, state.ShownSurface(), FixedMeasure(), ",", {});
  std::vector<std::string> texts;
  for (const AxisLabel& label : labels)
    texts.push_back(label.text);
  // The decades first; where the far end crowds them the values between
  // thin out there.
  EXPECT_EQ(texts, (std::vector<std::string>{"100 Hz", "500 Hz", "1 kHz", "2 kHz", "5 kHz",
                                             "10 kHz", "20 kHz", "0 s", "1 s"}));
  // A box taken where "1 kHz" stood (the legend's, say) takes only that one
  // away; the rest keep their places.
  const LabelBox oneKilohertz = labels[2].box;
  const std::vector<AxisLabel> around =
      LayOutAxisLabels(view, state, state.ShownSurface(), FixedMeasure(), ",", {oneKilohertz});
  ASSERT_EQ(around.size(), labels.size() - 1);
  for (const AxisLabel& label : around) {
    EXPECT_NE(label.text, "1 kHz");
    const auto same = std::find_if(labels.begin(), labels.end(),
                                   [&](const AxisLabel& l) { return l.text == label.text; });
    ASSERT_NE(same, labels.end());
    EXPECT_EQ(label.box.x, same->box.x);
    EXPECT_EQ(label.box.y, same->box.y);
  }
}

// Rows made four blocks apart (frames slower than blocks): one second is
// 5.4 rows back, not 21.5; the labels stand where the rows' times put them.
TEST_F(SceneReadingTest, TimeLabelsWhenFramesAreSlowerThanBlocks) {
  Grid(24, true, false);
  std::vector<int16_t> block(2048, 0);
  for (int row = 0; row < 30; ++row) {
    for (int b = 0; b < 4; ++b)
      state.StoreBlock(block.data());
    state.MakeNewRow();
  }
  const double rowsPerSecond = 44100.0 / 2048.0 / 4.0;
  const std::vector<TimeMark> marks = TimeMarks(state, 1);
  ASSERT_EQ(marks.size(), 5u);  // 23 rows back hold 4.27 s
  for (const TimeMark& mark : marks)
    EXPECT_NEAR(mark.age, mark.seconds * rowsPerSecond, 1e-6) << mark.seconds;
  ASSERT_EQ(TimeMarks(state, 2).size(), 3u);

  const SceneView view = SceneView::For(SceneControls{}, state.DistanceOffset, 640, 480);
  int seen = 0;
  for (const AxisLabel& label :
       LayOutAxisLabels(view, state, state.ShownSurface(), FixedMeasure(), ",", {})) {
    if (label.kind != AxisLabel::Kind::Time)
      continue;
    EXPECT_NEAR(label.anchor.z, AgeZ(label.value * rowsPerSecond, 24), 1e-6) << label.text;
    ++seen;
  }
  EXPECT_GE(seen, 3);
  // One row a block: 1 s is 21.5 rows back.
  Grid(24, true, false);
  for (int row = 0; row < 30; ++row) {
    state.StoreBlock(block.data());
    state.MakeNewRow();
  }
  const std::vector<TimeMark> fast = TimeMarks(state, 1);
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_NEAR(fast[1].age, 44100.0 / 2048.0, 1e-6);
}

}  // namespace
}  // namespace zorvane

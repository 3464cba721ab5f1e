// SPDX-License-Identifier: GPL-3.0-or-later
// The history's geometry kept on the GPU: through the main window's frame
// loop, a frame that changes nothing but the camera hands GL no vertex, and
// every setting that shapes the columns or the surface shows on the next
// frame exactly as the same scene drawn anew.

#include <QCheckBox>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "RenderFixture.h"
#include "audio/Detek_f.h"
#include "controls/KnobB.h"
#include "controls/RadioGroup.h"
#include "controls/TrackBarW.h"
#include "platform/d3d/PrimitiveTypes.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {
namespace {

class KeptSceneRender : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure())
      return;
    view().RGRastr->setItemIndex(1);  // 24 x 24
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 9000);
    for (auto& l : window().SpectrumHistory)
      l = static_cast<int16_t>(level(random));
    view().ChSloupce->setChecked(true);
    view().ChPlocha->setChecked(true);
    window().FillSurface();
  }

  // One frame, with the bytes it handed to GL.
  QImage FrameUploading(uint64_t& bytes) {
    const uint64_t before = device().UploadedBytes();
    QImage image = Frame();
    bytes = device().UploadedBytes() - before;
    return image;
  }

  // The same frame drawn anew: the device forgets its kept part and hands
  // GL the whole history again.
  QImage FrameDrawnAnew() {
    device().DropKept();
    uint64_t bytes = 0;
    QImage image = FrameUploading(bytes);
    EXPECT_GT(bytes, 0u);
    return image;
  }

  // The scene alone as the frame loop draws it (the history kept, in a ring
  // of rows where it fits), or with `inPlace` every column and strip drawn
  // where it stands, oldest first, as the kept part stands for.
  QImage Scene(bool inPlace) {
    display().MakeCurrent();
    D3DDevice& d = device();
    const SceneControls& controls = window().Controls();
    std::array<Vertex, kColumnScratchVertices> columnVertices{};
    const TD3DColorPlane* surface = window().Surface().Shown(window());
    if (!inPlace) {
      DrawScene(d, window(), surface, controls, 0x203040u, columnVertices.data());
    } else {
      ApplyCamera(d, controls, window().DistanceOffset);
      d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x203040u, 1.0f, 0);
      d.SetRenderState(D3DRENDERSTATE_SRCBLEND,
                       controls.WhiteBackground ? D3DBLEND_SRCCOLOR : D3DBLEND_ONE);
      d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
      d.BeginScene();
      d.SetRenderState(D3DRENDERSTATE_ZENABLE, controls.Transparency ? D3DZB_FALSE : D3DZB_TRUE);
      if (window().ShowColumns)
        DrawColumns(d, window(), controls, columnVertices.data());
      d.SetMaterial(SurfaceMaterial());
      if (surface != nullptr)
        DrawSurface(d, *surface, window());
      d.EndScene();
    }
    display().Flip();
    return display().grabFramebuffer();
  }

  // Rows of all three primitive types, as switching the type while sound
  // comes in leaves them: bands of four rows each, the newest of triangle
  // strips.
  void MixRowTypes() {
    for (const int item : {2, 0, 1, 0, 2})
      for (int row = 0; row < 4; ++row) {
        states().RGObject->setItemIndex(item);
        NewRow(400.0 + 150.0 * row);
      }
    const auto& types = window().RowPrimitiveTypes;
    ASSERT_EQ(std::set<int32_t>(types.begin(), types.begin() + 20).size(), 3u);
  }

  // A new row of a tone of `hz`.
  void NewRow(double hz = 1000.0) {
    std::vector<int16_t> block(SpectrumState::kBlockBytes / 2);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0));
    window().StoreBlock(block.data());
    window().MakeNewRow();
    window().FillSurface();
  }
};

TEST_F(KeptSceneRender, AFrameThatMovesOnlyTheCameraUploadsNothingAndDrawsTheSamePixels) {
  uint64_t bytes = 0;
  const QImage first = FrameUploading(bytes);
  EXPECT_GT(bytes, 500'000u);  // the whole grid, once
  const QImage again = FrameUploading(bytes);
  EXPECT_EQ(bytes, 0u);
  EXPECT_TRUE(again == first);

  view().KnUhPoh->setValue(view().KnUhPoh->Value() + 37);
  view().KnobB1->setValue(view().KnobB1->Value() + 15);
  view().KnobB2->setValue(view().KnobB2->Value() - 20);
  const QImage moved = FrameUploading(bytes);
  EXPECT_EQ(bytes, 0u);
  EXPECT_FALSE(moved == first);
  EXPECT_TRUE(moved == FrameDrawnAnew());
}

TEST_F(KeptSceneRender, EverySettingThatShapesTheGeometryShowsOnTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool newVertices = true;  // false: only render states change
  };
  const std::vector<Case> cases = {
      {"height knob", [&] { view().KnVyska->setValue(view().KnVyska->Value() + 60); }},
      {"width knob", [&] { view().KnSirka->setValue(view().KnSirka->Value() - 150); }},
      {"level shift",
       [&] { window().DetekF->LiUroven->setValue(window().DetekF->LiUroven->value() - 5); }},
      {"amplitude scale",
       [&] { window().DetekF->ChLogarit->setChecked(!window().DetekF->ChLogarit->isChecked()); }},
      {"colours", [&] { states().ChColors->setChecked(!states().ChColors->isChecked()); }},
      {"newest row's primitive type", [&] { states().RGObject->setItemIndex(1); }},
      {"every row's type while frozen",
       [&] {
         view().ChZmrazit->setChecked(true);
         states().RGObject->setItemIndex(0);
         view().ChZmrazit->setChecked(false);
       }},
      {"transparency", [&] { states().ChAlpha->setChecked(!states().ChAlpha->isChecked()); },
       false},
      {"turn to the other side",
       [&] { view().KnobB1->setValue(view().KnobB1->Value() < 0 ? 120 : -120); }},
      {"surface hidden", [&] { view().ChPlocha->setChecked(false); }},
      {"surface alone",
       [&] {
         view().ChSloupce->setChecked(false);
         view().ChPlocha->setChecked(true);
       }},
      {"surface refilled from other levels",
       [&] {
         for (int32_t band = 0; band < 24; ++band)
           window().SpectrumHistory[static_cast<size_t>(band * kHistoryRows + 5)] = 8000;
         window().FillSurface();
       }},
      {"columns back", [&] { view().ChSloupce->setChecked(true); }},
      {"a new row on the logarithmic frequency axis",
       [&] {
         window().SetLogFrequency(true);
         NewRow();
       }},
      {"a new row under the automatic level",
       [&] {
         window().SetAutoLevel(true);
         NewRow();
       }},
      {"grid size", [&] { view().RGRastr->setItemIndex(0); }},
  };
  uint64_t bytes = 0;
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "rows of three types" : "rows of one type");
    if (mixed) {
      view().RGRastr->setItemIndex(1);
      MixRowTypes();
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Frame();
      const QImage before = FrameUploading(bytes);
      EXPECT_EQ(bytes, 0u);
      c.change();
      const QImage next = FrameUploading(bytes);
      EXPECT_EQ(bytes > 0, c.newVertices);
      EXPECT_FALSE(next == before);
      EXPECT_TRUE(next == FrameDrawnAnew());
    }
  }
}

TEST_F(KeptSceneRender, ANewRowHandsGLThatRowAndTheSurfacePointsItChangesAcrossTheWholeRing) {
  const QStringList items = view().RGRastr->Items();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].startsWith(QStringLiteral("64")))
      view().RGRastr->setItemIndex(i);
  ASSERT_EQ(window().GridRows, 64);
  struct Case {
    const char* name;
    bool columns;
    // The primitive type switches every few rows, so the rows are of
    // several types and a new row's type is at times not the one of the row
    // it replaces.
    bool mixedTypes;
  };
  const Case cases[] = {
      {"columns and surface", true, false},
      {"surface alone", false, false},
      {"columns and surface, rows of three types", true, true},
      {"surface alone, rows of three types", false, true},
  };
  uint64_t bytes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view().ChSloupce->setChecked(c.columns);
    states().RGObject->setItemIndex(2);
    NewRow();
    FrameDrawnAnew();
    // One row's columns: 64 of 16 vertices; the surface: the strip of the
    // new row and the two whose normals it changes (while the columns are
    // hidden, the newest row lies flat, so the next one rises with it).
    const size_t columnBytes = c.columns ? 64 * 16 * sizeof(BatchVertex) : 0;
    const size_t stripBytes = 2 * 64 * sizeof(BatchVertex);
    // A row of another type than the one it replaces: its columns' indices
    // (four faces of six at most) and its strip's (126 triangles at most).
    const size_t indexBytes =
        c.mixedTypes ? ((c.columns ? 64 * 4 * 6 : 0) + 126 * 3) * sizeof(GLuint) : 0;
    // More rows than the ring has slots: the newest slot passes the seam.
    size_t typeChanges = 0;
    for (int row = 0; row < 70; ++row) {
      SCOPED_TRACE(row);
      if (c.mixedTypes)
        states().RGObject->setItemIndex((row / 5) % 3);
      const int32_t replaced = window().RowPrimitiveTypes[63];
      NewRow(300.0 + 250.0 * (row % 9));  // every row another
      typeChanges += window().RowPrimitiveTypes[0] != replaced;
      FrameUploading(bytes);
      EXPECT_GT(bytes, 0u);
      EXPECT_LE(bytes, columnBytes + 4 * stripBytes + indexBytes);
      if (!c.mixedTypes) {
        EXPECT_LT(bytes, 70'000u);
      }
      const QImage kept = FrameUploading(bytes);
      EXPECT_EQ(bytes, 0u);
      if (row % 23 == 22 || row == 69) {
        EXPECT_TRUE(kept == FrameDrawnAnew());
      }
    }
    EXPECT_EQ(typeChanges > 0, c.mixedTypes);
  }
}

TEST_F(KeptSceneRender, TheRingDrawsThePixelsOfEveryColumnAndStripDrawnWhereItStands) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool mixedTypes = false;  // the primitive type switches every few rows
  };
  const std::vector<Case> cases = {
      {"both", [] {}},
      {"rows of three types", [] {}, true},
      {"transparency", [&] { states().ChAlpha->setChecked(true); }},
      {"turned to the other side",
       [&] { view().KnobB1->setValue(view().KnobB1->Value() < 0 ? 120 : -120); }},
      {"no transparency", [&] { states().ChAlpha->setChecked(false); }},
      {"columns alone", [&] { view().ChPlocha->setChecked(false); }},
      {"surface alone",
       [&] {
         view().ChSloupce->setChecked(false);
         view().ChPlocha->setChecked(true);
       }},
      {"lines", [&] { states().RGObject->setItemIndex(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    Frame();
    // Rows enough to take every slot of the 24 once and pass the seam.
    for (int32_t row = 0; row < 30; ++row) {
      if (c.mixedTypes)
        states().RGObject->setItemIndex((row / 3) % 3);
      NewRow(300.0 + 170.0 * (row % 11));
      if (row % 7 == 6) {
        SCOPED_TRACE(row);
        const QImage ring = Scene(false);
        EXPECT_TRUE(ring == Scene(true));
      }
    }
  }
}

}  // namespace
}  // namespace zorvane

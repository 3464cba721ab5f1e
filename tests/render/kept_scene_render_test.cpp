// SPDX-License-Identifier: GPL-3.0-or-later
// The history's geometry kept on the GPU: through the main window's frame
// loop, a frame that changes nothing but the camera hands GL no vertex, and
// every setting that shapes the columns or the surface shows on the next
// frame exactly as the same scene drawn anew.

#include <QCheckBox>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "RenderFixture.h"
#include "audio/Detek_f.h"
#include "controls/KnobB.h"
#include "controls/RadioGroup.h"
#include "controls/TrackBarW.h"
#include "platform/d3d/PrimitiveTypes.h"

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

  // The same frame drawn anew: a frame from other render states makes the
  // device record the history again, and so does the next one, from the
  // states as they were.
  QImage FrameDrawnAnew() {
    uint32_t ambient = 0;
    EXPECT_EQ(device().GetRenderState(D3DRENDERSTATE_AMBIENT, &ambient), D3D_OK);
    device().SetRenderState(D3DRENDERSTATE_AMBIENT, ambient ^ 0x00101010u);
    uint64_t bytes = 0;
    FrameUploading(bytes);
    EXPECT_GT(bytes, 0u);
    device().SetRenderState(D3DRENDERSTATE_AMBIENT, ambient);
    QImage image = FrameUploading(bytes);
    EXPECT_GT(bytes, 0u);
    return image;
  }

  // A new row of a 1 kHz tone.
  void NewRow() {
    std::vector<int16_t> block(SpectrumState::kBlockBytes / 2);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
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
      {"transparency", [&] { states().ChAlpha->setChecked(!states().ChAlpha->isChecked()); }},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame();
    const QImage before = FrameUploading(bytes);
    EXPECT_EQ(bytes, 0u);
    c.change();
    const QImage next = FrameUploading(bytes);
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(next == before);
    EXPECT_TRUE(next == FrameDrawnAnew());
  }
}

}  // namespace
}  // namespace zorvane

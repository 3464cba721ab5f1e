// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FrameLoop.h"

#include <chrono>

#include "app/StoredTexts.h"
#include "app/TextScrambler.h"

namespace zorvane {

// The references are kept, not copied, so the display, timer, state, surface and controls must
// outlive this object.
FrameLoop::FrameLoop(TDXDraw& display, TDXTimer& timer, SpectrumState& state,
                     const SpectrumSurface& surface, SceneControls& controls)
    : Random(static_cast<std::mt19937::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())),
      display_(display),
      timer_(timer),
      state_(state),
      surface_(surface),
      controls_(controls) {}

void FrameLoop::DXTimerTimer(int /*lagCount*/) {
  // A skipped event leaves FrameDrawn and the camera motion untouched as well.
  if (!display_.CanDraw())
    return;
  // Calling an empty std::function throws, hence the test.
  if (ResumeRecorder)
    ResumeRecorder();
  // Set before drawing, because DrawScene and the labels read it from the state in this same
  // frame.
  state_.HeightScale = HeightScaleFor(controls_);

  display_.MakeCurrent();
  DrawScene();
  DrawOverlay();
  display_.Flip();
  state_.FrameDrawn = true;

  // Stepping after the flip means the new camera values first show in the next frame. A frozen
  // state stops the motion, but drawing goes on.
  if (controls_.Motion && !state_.Frozen.load(std::memory_order_acquire))
    StepMotion(Motion, state_, controls_, Random);
}

void FrameLoop::DrawScene() {
  // The qualified name is required: a plain DrawScene here would find this member instead of the
  // free function.
  zorvane::DrawScene(*display_.Device(), state_, surface_.Shown(state_), controls_, BackgroundColor,
                     ColumnVertices.data());
}

void FrameLoop::DrawOverlay() {
  GlyphText& text = display_.Text();
  text.SetFont(OverlayFont());
  if (ShowFPS)
    text.Write(OverlayText::kFpsX, OverlayText::kFpsY, OverlayText::kTextColour,
               QStringLiteral("FPS: ") + QString::number(timer_.FrameRate()));
  else
    text.Write(OverlayText::kHiddenFpsX, OverlayText::kFpsY, OverlayText::kTextColour,
               QStringLiteral("0"));  // left of the picture
  if (state_.ShowBanner.load(std::memory_order_relaxed)) {
    const std::string banner = UnscrambleText(BannerText);
    // Placed from the bottom edge, so the banner follows the surface height.
    text.Write(OverlayText::kBannerX, display_.SurfaceHeight() - OverlayText::kBannerFromBottom,
               OverlayText::kTextColour,
               QString::fromUtf8(banner.data(), static_cast<qsizetype>(banner.size())));
  }
  if (ShowLabels)
    WriteLabels(text, state_, surface_.Shown(state_), controls_, display_.SurfaceWidth(),
                display_.SurfaceHeight(), Pointer);
}

}  // namespace zorvane

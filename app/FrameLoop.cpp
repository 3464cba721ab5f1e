// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FrameLoop.h"

#include <QFontMetrics>
#include <QLocale>
#include <cfenv>
#include <chrono>

#include "app/StoredTexts.h"
#include "app/TextScrambler.h"
#include "platform/Fonts.h"
#include "scene/draw/HistoryDraw.h"
#include "scene/draw/LabelDraw.h"

namespace zorvane {

namespace {

// The floating-point environment's default: every exception masked, round
// to nearest; set around the device's scene.
void ResetFloatingPoint() {
  std::fesetenv(FE_DFL_ENV);
}

int32_t NewestLevel(int32_t band) {
  return SpectrumHistory[static_cast<size_t>(band * kHistoryRows)];
}

}  // namespace

QFont FrameLoop::OverlayFont() {
  return PointFont(kDefaultFace, kTextPointSize);
}

D3DMATERIAL7 FrameLoop::SurfaceMaterial() {
  D3DMATERIAL7 m{};
  m.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  m.ambient = {0.1f, 0.1f, 0.1f, 0.0f};
  return m;
}

FrameLoop::FrameLoop(TDXDraw& display, TDXTimer& timer, SpectrumState& state,
                     SceneControls& controls)
    : Random(static_cast<std::mt19937::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())),
      display_(display),
      timer_(timer),
      state_(state),
      controls_(controls) {}

void FrameLoop::DXTimerTimer(int /*lagCount*/) {
  if (!display_.CanDraw())
    return;
  if (ResumeRecorder)
    ResumeRecorder();
  HeightScale = HeightScaleFor(controls_);

  display_.MakeCurrent();
  DrawScene();
  DrawOverlay();
  display_.Flip();
  state_.FrameDrawn = true;

  if (controls_.Motion && !Frozen.load(std::memory_order_acquire))
    StepMotion(Motion, controls_, Random);
}

float FrameLoop::HeightScaleFor(const SceneControls& controls) {
  return static_cast<float>(controls.HeightKnob / 200.0);
}

void FrameLoop::DrawScene() {
  DrawScene(*display_.Device(), state_, controls_, BackgroundColor, ColumnVertices.data());
}

void FrameLoop::DrawScene(D3DDevice& device, const SpectrumState& state,
                          const SceneControls& controls, uint32_t backgroundColor,
                          Vertex* columnVertices) {
  ApplyCamera(device, controls, state.DistanceOffset);
  const D3DRECT whole{0, 0, device.SurfaceWidth(), device.SurfaceHeight()};
  device.Clear(1, &whole, D3DCLEAR_TARGET | (device.HasDepthBuffer() ? D3DCLEAR_ZBUFFER : 0u),
               backgroundColor, 1.0f, 0);
  device.SetRenderState(D3DRENDERSTATE_SRCBLEND,
                        controls.WhiteBackground ? D3DBLEND_SRCCOLOR : D3DBLEND_ONE);
  device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  const D3DMATERIAL7 surfaceMaterial = SurfaceMaterial();

  ResetFloatingPoint();
  device.BeginScene();
  device.SetRenderState(D3DRENDERSTATE_ZENABLE, controls.Transparency ? D3DZB_FALSE : D3DZB_TRUE);
  DrawHistory(device, state, controls, surfaceMaterial, columnVertices);
  device.EndScene();
  ResetFloatingPoint();
}

void FrameLoop::DrawOverlay() {
  GlyphText& text = display_.Text();
  text.SetFont(OverlayFont());
  if (ShowFPS)
    text.Write(kFpsX, kFpsY, kTextColour,
               QStringLiteral("FPS: ") + QString::number(timer_.FrameRate()));
  else
    text.Write(kHiddenFpsX, kFpsY, kTextColour, QStringLiteral("0"));  // left of the picture
  if (state_.ShowBanner.load(std::memory_order_relaxed)) {
    const std::string banner = UnscrambleText(BannerText);
    text.Write(kBannerX, display_.SurfaceHeight() - kBannerFromBottom, kTextColour,
               QString::fromUtf8(banner.data(), static_cast<qsizetype>(banner.size())));
  }
  if (ShowLabels)
    WriteLabels(text, state_, controls_, display_.SurfaceWidth(), display_.SurfaceHeight(),
                Pointer);
}

void FrameLoop::WriteLabels(GlyphText& text, const SpectrumState& state,
                            const SceneControls& controls, int32_t width, int32_t height,
                            const std::optional<Pixel>& pointer) {
  const QFont font = OverlayFont();
  const LabelFrame frame{state,
                         controls,
                         width,
                         height,
                         pointer,
                         QLocale().decimalPoint().toStdString(),
                         kFpsY + QFontMetrics(font).height() + 2};
  zorvane::WriteLabels(text, font, frame);
}

void FrameLoop::StepMotion(AutoMotion& motion, SceneControls& controls, std::mt19937& random) {
  const int32_t tiltDraw = std::uniform_int_distribution<int32_t>(0, kTiltFlipSides - 1)(random);
  const int32_t turnDraw = std::uniform_int_distribution<int32_t>(0, kTurnFlipSides - 1)(random);
  const MotionKnobs knobs = StepAutoMotion(
      motion, NewestLevel(kTiltBandA) + NewestLevel(kTiltBandB),
      NewestLevel(kTurnBandA) + NewestLevel(kTurnBandB), LevelGain, tiltDraw, turnDraw);
  controls.TiltKnob = knobs.Tilt;
  controls.TurnKnob = knobs.Turn;
}

}  // namespace zorvane

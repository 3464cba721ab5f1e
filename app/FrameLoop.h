// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame loop: the main window's handler of the frame timer, which draws
// one frame of the scene per event (camera, clear, columns, surface, overlay
// text, flip), marks it drawn for the spectrum step, and then advances the
// automatic camera motion.
//
// It reads the tool windows' controls through SceneControls, the grid through
// SpectrumState, and keeps the frame's own main-window members here.
// GUI thread only.

#include <QFont>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "audio/SpectrumState.h"
#include "platform/display/DXDraw.h"
#include "platform/display/DXTimer.h"
#include "scene/AutoMotion.h"
#include "scene/SceneControls.h"
#include "scene/draw/SceneDraw.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

class FrameLoop {
 public:
  // The overlay text: grey, 8 points, the frame rate at (4, 4) and the banner
  // 24 pixels above the bottom, both positions the top left of the text.
  static constexpr uint32_t kTextColour = 0x808080u;
  static constexpr int kTextPointSize = 8;
  static constexpr int kFpsX = 4, kFpsY = 4;
  static constexpr int kHiddenFpsX = -20;
  static constexpr int kBannerX = 10, kBannerFromBottom = 24;

  // The overlay text's font: the windows' default face, MS Sans Serif (mapped
  // to Liberation Sans as for the windows), at kTextPointSize points. Whatever
  // draws the overlay text takes its font from here.
  static QFont OverlayFont();

  // The surface material of every frame: white diffuse, 0.1 ambient.
  static D3DMATERIAL7 SurfaceMaterial();

  FrameLoop(TDXDraw& display, TDXTimer& timer, SpectrumState& state, SceneControls& controls);

  // One frame (DXTimerTimer); lagCount is not used.
  void DXTimerTimer(int lagCount);

  // The 3D part of a frame alone, with the context current: camera, clear,
  // blend factors, and inside one scene the columns and the surface. The
  // frame benchmark times it on its own.
  void DrawScene();
  // The same on any device that draws the scene (the display's, or the
  // video render's offscreen one), over the whole of its surface.
  static void DrawScene(D3DDevice& device, const SpectrumState& state,
                        const SceneControls& controls, uint32_t backgroundColor,
                        Vertex* columnVertices);
  // "Popisky" over a frame drawn on `text`'s surface of width x height
  // pixels: the scales, the legend, the peak line below the frame rate, and
  // the readout of the cell under `pointer` (surface pixels) when there is one.
  static void WriteLabels(GlyphText& text, const SpectrumState& state,
                          const SceneControls& controls, int32_t width, int32_t height,
                          const std::optional<Pixel>& pointer);
  // HeightScale from the height knob, as every frame sets it first.
  static float HeightScaleFor(const SceneControls& controls);
  // One step of the automatic motion after a frame, driven by the newest
  // row: the angle knobs of `controls` take the phases before the step.
  static void StepMotion(AutoMotion& motion, SceneControls& controls, std::mt19937& random);

  // Main-window members the frame reads and keeps.
  uint32_t BackgroundColor = 0;  // 0x00RRGGBB
  bool ShowFPS = false;
  // "Popisky": the scales, the legend, the peak and the readout (off at
  // start).
  bool ShowLabels = false;
  // Where the pointer is over the scene with no button held, in surface
  // pixels; empty otherwise.
  std::optional<Pixel> Pointer;
  AutoMotion Motion;
  std::array<Vertex, kColumnScratchVertices> ColumnVertices{};
  // Resumes a recorder paused by a display re-initialisation; empty while the
  // program has no recorder.
  std::function<void()> ResumeRecorder;
  // Seeded once from the clock; replaceable for tests.
  std::mt19937 Random;

 private:
  void DrawOverlay();

  TDXDraw& display_;
  TDXTimer& timer_;
  SpectrumState& state_;
  SceneControls& controls_;
};

}  // namespace zorvane

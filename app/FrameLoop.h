// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame loop: the main window's handler of the frame timer, which draws
// one frame of the scene per event (camera, clear, columns, surface, overlay
// text, flip), marks it drawn for the spectrum step, and then advances the
// automatic camera motion.
//
// It reads the tool windows' controls through SceneControls, the grid through
// SpectrumState and its surface mesh through SpectrumSurface, and keeps the
// frame's own main-window members here; what it draws and the motion step
// are the scene's own (scene/draw/), which a video render shares.
// GUI thread only.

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
#include "scene/draw/MotionStep.h"
#include "scene/draw/OverlayText.h"
#include "scene/draw/SceneDraw.h"
#include "scene/draw/SpectrumSurface.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

class FrameLoop {
 public:
  FrameLoop(TDXDraw& display, TDXTimer& timer, SpectrumState& state, const SpectrumSurface& surface,
            SceneControls& controls);

  // One frame (DXTimerTimer); lagCount is not used.
  void DXTimerTimer(int lagCount);

  // The 3D part of a frame alone, with the context current: camera, clear,
  // blend factors, and inside one scene the columns and the surface. The
  // frame benchmark times it on its own.
  void DrawScene();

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
  const SpectrumSurface& surface_;
  SceneControls& controls_;
};

}  // namespace zorvane

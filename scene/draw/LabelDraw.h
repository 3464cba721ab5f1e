// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Popisky": what lets the picture be read, written as glyph text over the
// finished frame. The scales along the grid (AxisLabels.h), the level legend
// of the colours in use (each mesh's ramp at round levels in dBFS), the peak
// line (SpectrumPeak.h) below the frame rate, and, with the pointer over the
// scene, the cell under it marked and a readout beside it: its band's
// frequency range, its level in dBFS (the sound's own, before the level
// shift) and its age in seconds.
//
// GUI thread, during a frame, after the scene is drawn (it reads the grid
// and its HeightScale as the frame set them).

#include <QFont>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/SpectrumState.h"
#include "platform/d3d/GlyphText.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"
#include "scene/reading/AxisLabels.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

struct LabelFrame {
  const SpectrumState& state;
  const TD3DColorPlane* surface;  // the surface mesh shown, or none
  const SceneControls& controls;
  int32_t width, height;         // the surface, pixels
  std::optional<Pixel> pointer;  // over the scene with no button held
  std::string decimalPoint;      // the user's
  int32_t peakTop = 20;          // the peak line's top, below the frame rate
};

// One entry of the legend: a level and each mesh's colour for it (0x00RRGGBB).
struct LegendEntry {
  double decibels;
  uint32_t columnColour, surfaceColour;
};
// The round levels (10 dB apart, 20 dB when that would be more than seven)
// from the loudest below which the colours still change down to the first
// where they stop changing, as the state's level scale and LevelGain now
// make them.
std::vector<LegendEntry> LegendEntries(const SpectrumState& state);

// Writes everything of LabelDraw.h's header into `text` in `font`.
void WriteLabels(GlyphText& text, const QFont& font, const LabelFrame& frame);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text written over every frame, the live picture's and a video's: its
// colour, size and places, its font, and "Popisky" over a finished frame.
//
// GUI thread only (QFont needs the application's font database).

#include <QFont>
#include <cstdint>
#include <optional>

#include "audio/SpectrumState.h"
#include "platform/d3d/GlyphText.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

struct OverlayText {
  // Grey, 8 points, the frame rate at (4, 4) and the banner 24 pixels above
  // the bottom, both positions the top left of the text.
  static constexpr uint32_t kTextColour = 0x808080u;
  static constexpr int kTextPointSize = 8;
  static constexpr int kFpsX = 4, kFpsY = 4;
  static constexpr int kHiddenFpsX = -20;
  static constexpr int kBannerX = 10, kBannerFromBottom = 24;
};

// The overlay text's font: the windows' default face, MS Sans Serif (mapped
// to Liberation Sans as for the windows), at kTextPointSize points. Whatever
// draws the overlay text takes its font from here.
QFont OverlayFont();

// "Popisky" over a frame drawn on `text`'s surface of width x height pixels:
// the scales, the legend, the peak line below the frame rate, and the
// readout of the cell under `pointer` (surface pixels) when there is one;
// `surface` is the surface mesh shown, or none.
void WriteLabels(GlyphText& text, const SpectrumState& state, const TD3DColorPlane* surface,
                 const SceneControls& controls, int32_t width, int32_t height,
                 const std::optional<Pixel>& pointer);

}  // namespace zorvane

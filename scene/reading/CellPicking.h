// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cell of the history grid under a pixel, as the frame draws it: the
// nearest of the column boxes (while the columns are shown) and the
// surface's triangles (while the surface is shown) that the ray of sight
// through the pixel meets. A column gives its own band and age, the surface
// the grid point nearest where the ray meets it.
//
// Reads the grid and the surface mesh: GUI thread, between frames or inside
// one, with the state's HeightScale as the frame sets it.

#include <cstdint>

#include "audio/SpectrumState.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

struct PickedCell {
  bool found = false;
  int32_t band = -1;
  int32_t age = -1;
  bool column = false;  // a column's box, else the surface
  // Where the ray meets what is drawn, in grid coordinates.
  Point3 point;
};

PickedCell PickCell(const SceneView& view, const SpectrumState& state,
                    const TD3DColorPlane* surface, const SceneControls& controls,
                    const Pixel& pixel);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/SpectrumSurface.h"

#include "scene/Geometry.h"

namespace zorvane {

// Replaces the mesh with one of the state's current grid size and fills it by the same path as a
// later refill, so it has to run again whenever the grid size changes.
void SpectrumSurface::Build(const SpectrumState& state) {
  // Releasing the old mesh first means that two never exist at once.
  SurfacePlane.reset();
  SurfacePlane = std::make_unique<TD3DColorPlane>(state.GridBands, state.GridRows);
  SurfacePlane->SpecularColor = kSurfaceSpecular;
  FillSurface(state);
}

void SpectrumSurface::FillSurface(const SpectrumState& state) {
  if (!SurfacePlane)
    return;
  SurfacePlane->Fill(MakeVector(0.0f, 0.0f, 0.0f), true, 1.0f,
                     [&state](int32_t band, int32_t age, float& height) {
                       return state.SurfaceCell(band, age, height);
                     });
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The coloured surface over a spectrum state's grid: its mesh, one vertex a
// cell of the grid in use (TD3DColorPlane), and the mesh's refill from the
// state's SurfaceCell. The spectrum itself holds only levels; whoever draws
// its surface owns one of these beside it: the main window for the live
// picture, a SceneState for a video render, a benchmark or a test.
//
// GUI thread (or the thread that owns a render's state), with the state it
// was built for.

#include <cstdint>
#include <memory>

#include "audio/SpectrumState.h"
#include "scene/D3DColorPlane.h"

namespace zorvane {

class SpectrumSurface {
 public:
  static constexpr uint32_t kSurfaceSpecular = 0xFF141414u;

  // A new mesh of the state's grid size, GridBands x GridRows, filled.
  void Build(const SpectrumState& state);
  // Refills SurfacePlane from the state's SurfaceCell; nothing before Build.
  void FillSurface(const SpectrumState& state);
  // The mesh that is drawn and read: the plane while the state shows its
  // surface, else none.
  const TD3DColorPlane* Shown(const SpectrumState& state) const {
    return state.ShowSurface ? SurfacePlane.get() : nullptr;
  }

  std::unique_ptr<TD3DColorPlane> SurfacePlane;
};

// A spectrum state with its surface mesh: SetGridSize builds the mesh,
// DataReady and FillSurface refill it.
class SceneState : public SpectrumState {
 public:
  void FillSurface() override { Surface.FillSurface(*this); }
  const TD3DColorPlane* ShownSurface() const { return Surface.Shown(*this); }

  SpectrumSurface Surface;

 protected:
  void BuildSurface() override { Surface.Build(*this); }
};

}  // namespace zorvane

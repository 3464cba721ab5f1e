// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history's geometry, every column and the surface, drawn as the part of
// the scene the device keeps on the GPU: a frame whose grid, levels, row
// types and the settings that shape them are those of the frame before hands
// GL nothing new but the camera, and draws the same pixels as drawing it all
// again.
//
// The rows lie in a ring of slots in the device's kept part, each row's depth
// given by its slot: a new row takes the oldest row's slot and the others
// keep theirs (with their primitive types, whatever those are), so GL is
// handed the new row and the few surface points whose normals it changes,
// not the grid.
//
// GUI thread, inside the device's scene.

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/SpectrumState.h"
#include "platform/d3d/D3DDevice.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"

namespace zorvane {

// Everything the columns and the surface are drawn from, as bytes: laid out
// in a ring (newestSlot >= 0), first the ring's size, the slot of the newest
// row, the rows' times and their primitive types; then the settings: the
// grid size, the row types (when not in a ring),
// the switches and knobs that shape them, the surface material, with the
// columns shown the scaling of levels to heights; with the surface shown its
// plane's version; with the columns shown their levels. `surface` is the
// surface mesh shown, or none.
class HistoryKey {
 public:
  HistoryKey(const SpectrumState& state, const TD3DColorPlane* surface,
             const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
             int32_t newestSlot);

  const void* Data() const { return bytes_.data(); }
  size_t Bytes() const { return size_; }
  // Where the settings begin and end, and the levels begin (0 without
  // columns): keys whose settings are equal have equal layouts.
  size_t SettingsAt() const { return settingsAt_; }
  size_t SettingsEnd() const { return settingsEnd_; }
  size_t LevelsAt() const { return levelsAt_; }

 private:
  template <class T>
  void Put(const T& value);
  void Put(const void* data, size_t bytes);

  static constexpr size_t kMostBytes = sizeof(int16_t) * kHistoryBands * kHistoryRows +
                                       sizeof(int32_t) * kHistoryRows +
                                       sizeof(double) * kHistoryRows + 256;
  std::array<unsigned char, kMostBytes> bytes_;
  size_t size_ = 0;
  size_t settingsAt_ = 0, settingsEnd_ = 0, levelsAt_ = 0;
};

// The columns (when shown), then the surface material, then the surface
// (when shown and made): what DrawColumns, SetMaterial and DrawSurface draw,
// from the device's kept part when nothing in its key changed.
void DrawHistory(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
                 const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
                 Vertex* columnVertices);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arithmetic of the columns: the 16 vertices of one open box, its
// material from the cell colour, the column width from the width knob and the
// back-to-front band order. No device; pure functions on caller-owned values,
// any thread.

#include <cstdint>

#include "platform/d3d/D3DTypes.h"
#include "scene/Geometry.h"

namespace zorvane {

// Four faces (front -z, top, right +x, left -x) of four strip vertices each.
inline constexpr int32_t kColumnVertexCount = 16;
inline constexpr int32_t kColumnFaceCount = 4;
inline constexpr int32_t kColumnFaceVertices = 4;
// Below this half width BuildColumn refuses.
inline constexpr float kMinColumnHalfWidth = 0.001f;

// Writes the column standing on y = 0 at (x, z), `width` wide and `height`
// high into vertices[0..15]. E_INVALIDARG, writing nothing, when half the
// width is below kMinColumnHalfWidth; D3D_OK otherwise.
HRESULT BuildColumn(Vertex* vertices, float x, float z, float width, float height);

// Width in scene units for a value of the width knob (30 .. 1000).
inline float ColumnWidth(int32_t widthKnobValue) {
  return static_cast<float>(widthKnobValue * 0.0007);
}

// Material of a column from its colour after SwapRedBlue (red in the lowest
// byte): diffuse = the colour bytes / 256, ambient = the bytes x 0.3 / 256;
// everything else 0.
D3DMATERIAL7 ColumnMaterial(uint32_t swappedColour);

// The bands of one row in drawing order: from `first` to `last` inclusive in
// steps of `step` (+1 or -1). A negative angle knob value turns the low bands
// away from the viewer, so they come first; otherwise the high bands do.
struct BandOrder {
  int32_t first;
  int32_t last;
  int32_t step;
};
BandOrder ColumnBandOrder(int32_t turnKnobValue, int32_t gridBands);

// Offset that centres a grid of `count` cells on the origin: count / 2 - 0.5.
inline float GridCentreOffset(int32_t count) {
  return static_cast<float>(count) * 0.5f - 0.5f;
}

}  // namespace zorvane

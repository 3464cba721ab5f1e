// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Columns.h"

namespace zorvane {

// Computes what one column of the grid needs for drawing: its box geometry, its material and the
// order in which its row is walked. Every face gets four vertices of its own, because neighbouring
// faces share corners but not normals or texture coordinates. The functions keep no state and do
// not call each other; the caller combines their results.
HRESULT BuildColumn(Vertex* v, float x, float z, float width, float height) {
  const float h = width * 0.5f;
  if (h < kMinColumnHalfWidth)
    return E_INVALIDARG;

  const float left = x - h, right = x + h, nearZ = z - h, farZ = z + h;
  const Vector3 front = MakeVector(0, 0, -1), up = MakeVector(0, 1, 0);
  const Vector3 plusX = MakeVector(1, 0, 0), minusX = MakeVector(-1, 0, 0);

  v[0] = MakeVertex(MakeVector(left, height, nearZ), front, 0, 0);
  v[1] = MakeVertex(MakeVector(right, height, nearZ), front, 1, 0);
  v[2] = MakeVertex(MakeVector(left, 0, nearZ), front, 0, 1);
  v[3] = MakeVertex(MakeVector(right, 0, nearZ), front, 1, 1);

  v[4] = MakeVertex(MakeVector(left, height, farZ), up, 0, 0);
  v[5] = MakeVertex(MakeVector(right, height, farZ), up, 1, 0);
  v[6] = MakeVertex(MakeVector(left, height, nearZ), up, 0, 1);
  v[7] = MakeVertex(MakeVector(right, height, nearZ), up, 1, 1);

  v[8] = MakeVertex(MakeVector(right, height, nearZ), plusX, 0, 0);
  v[9] = MakeVertex(MakeVector(right, height, farZ), plusX, 1, 0);
  v[10] = MakeVertex(MakeVector(right, 0, nearZ), plusX, 0, 1);
  v[11] = MakeVertex(MakeVector(right, 0, farZ), plusX, 1, 1);

  // This face lists near top, near bottom, far top, far bottom, unlike the others, which keeps its
  // winding clockwise seen from outside. Its u runs from far to near so the texture is not
  // mirrored.
  v[12] = MakeVertex(MakeVector(left, height, nearZ), minusX, 1, 0);
  v[13] = MakeVertex(MakeVector(left, 0, nearZ), minusX, 1, 1);
  v[14] = MakeVertex(MakeVector(left, height, farZ), minusX, 0, 0);
  v[15] = MakeVertex(MakeVector(left, 0, farZ), minusX, 0, 1);
  return D3D_OK;
}

D3DMATERIAL7 ColumnMaterial(uint32_t c) {
  D3DMATERIAL7 m{};
  const float r = static_cast<float>(c & 0xFFu);
  const float g = static_cast<float>((c >> 8) & 0xFFu);
  const float b = static_cast<float>((c >> 16) & 0xFFu);
  // Dividing by 256 keeps full intensity just below 1: a byte of 255 gives 0.996 and 128 gives
  // 0.5, with 0.15 as its ambient part.
  m.diffuse = {r / 256.0f, g / 256.0f, b / 256.0f, 0.0f};
  const float ambientFactor = 0.3f * (1.0f / 256.0f);
  m.ambient = {r * ambientFactor, g * ambientFactor, b * ambientFactor, 0.0f};
  return m;
}

// Both ends are inclusive, so a loop must still draw `last`. With 16 bands, -1 gives 0 to 15
// upwards, while 0 and above give 15 to 0 downwards.
BandOrder ColumnBandOrder(int32_t turnKnobValue, int32_t gridBands) {
  if (turnKnobValue < 0)
    return {0, gridBands - 1, 1};
  return {gridBands - 1, 0, -1};
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records the 3D device draws and transforms with: the 3-vector, the lit
// textured vertex (D3DFVF_VERTEX), the coloured vertex (D3DFVF_COLORVERTEX)
// and the 4 x 4 matrix. The scene builds its geometry in these.
//
// Coordinates are left-handed (x right, y up, z into the screen); points are
// row vectors transformed as p' = p x M.
//
// Plain data and a pure helper; any thread.

#include <cstdint>

namespace zorvane {

struct Vector3 {
  float x, y, z;
};
static_assert(sizeof(Vector3) == 12);

// Position, normal and texture coordinates (the XYZ | NORMAL | TEX1 format).
struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
static_assert(sizeof(Vertex) == 32);

// Position, normal, diffuse and specular colour (XYZ | NORMAL | DIFFUSE |
// SPECULAR). Starts like Vertex, so the normal helpers work on both.
struct ColorVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;   // packed 0xAARRGGBB
  uint32_t specular;  // packed 0xAARRGGBB
};
static_assert(sizeof(ColorVertex) == 32);

// Row-major: m[row][column], so element _ij of the usual notation is
// m[i - 1][j - 1]; the translation is in m[3][0..2] (_41, _42, _43).
struct Matrix4 {
  float m[4][4];
};
static_assert(sizeof(Matrix4) == 64);

inline void SetIdentity(Matrix4& m) {
  for (auto& row : m.m)
    for (float& e : row)
      e = 0.0f;
  for (int i = 0; i < 4; ++i)
    m.m[i][i] = 1.0f;
}

}  // namespace zorvane

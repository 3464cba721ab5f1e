// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arithmetic of strip-triangle normals and normal accumulation, shared by
// the public helpers in Geometry.h and the surface fill, which inlines it in
// its inner loops. Works on any vertex record that starts with x, y, z, nx,
// ny, nz. Every stored intermediate is a 32-bit float.
//
// Pure functions on caller-owned values; any thread.

#include <cmath>
#include <cstdint>

#include "scene/Geometry.h"

namespace zorvane::normal_math {

// Both vertex records start with position and normal; the normal helpers work
// on that common prefix.
template <class V>
inline void AddNormalTo(V& vertex, const Vector3& n) {
  const float sx = vertex.nx + n.x;
  const float sy = vertex.ny + n.y;
  const float sz = vertex.nz + n.z;
  const float length = static_cast<float>(std::sqrt(
      static_cast<double>(sx) * sx + static_cast<double>(sy) * sy + static_cast<double>(sz) * sz));
  if (length == 0.0f)
    return;
  const float inverse = 1.0f / length;
  vertex.nx = sx * inverse;
  vertex.ny = sy * inverse;
  vertex.nz = sz * inverse;
}

template <class V>
inline void SetNormal(V& vertex, const Vector3& n) {
  vertex.nx = n.x;
  vertex.ny = n.y;
  vertex.nz = n.z;
}

// Products of two floats are exact in double, so each component is the
// difference of two exact products rounded once to 32 bits.
inline float CrossComponent(float a, float b, float c, float d) {
  return static_cast<float>(static_cast<double>(a) * b - static_cast<double>(c) * d);
}

template <class V>
inline bool NormalOf(const V* strip, int32_t i, bool odd, Vector3& n) {
  const V& p = strip[i];
  const V& q = odd ? strip[i + 2] : strip[i + 1];
  const V& r = odd ? strip[i + 1] : strip[i + 2];

  const Vector3 d1{q.x - p.x, q.y - p.y, q.z - p.z};
  const Vector3 d2{q.x - r.x, q.y - r.y, q.z - r.z};
  const Vector3 c{CrossComponent(d1.z, d2.y, d1.y, d2.z), CrossComponent(d1.x, d2.z, d1.z, d2.x),
                  CrossComponent(d1.y, d2.x, d1.x, d2.y)};

  const float length =
      static_cast<float>(std::sqrt(static_cast<double>(c.x) * c.x + static_cast<double>(c.y) * c.y +
                                   static_cast<double>(c.z) * c.z));
  if (length == 0.0f)
    return false;
  const float inverse = 1.0f / length;
  n = {c.x * inverse, c.y * inverse, c.z * inverse};
  return true;
}

}  // namespace zorvane::normal_math

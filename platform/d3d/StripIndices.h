// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the device draws a primitive of the three types as part of one list:
// points as they are, a line strip as its segments, a triangle strip as its
// triangles. Each triangle starts at its first strip vertex (the one flat
// shading takes its colour from), and odd triangles swap their last two
// vertices so that every triangle keeps the winding of the first.
//
// Pure functions; any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/d3d/PrimitiveTypes.h"

namespace zorvane {

// Number of list indices for `count` vertices of the type (0 for an unknown
// type or too few vertices).
inline size_t ListIndexCount(int32_t primitiveType, uint32_t count) {
  switch (primitiveType) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINESTRIP:
      return count < 2 ? 0 : 2 * size_t{count - 1};
    case D3DPT_TRIANGLESTRIP:
      return count < 3 ? 0 : 3 * size_t{count - 2};
    default:
      return 0;
  }
}

// The most list indices `count` vertices need as any of the three types.
inline size_t ListIndexRoom(uint32_t count) {
  size_t most = 0;
  for (int32_t type : {D3DPT_POINTLIST, D3DPT_LINESTRIP, D3DPT_TRIANGLESTRIP})
    most = std::max(most, ListIndexCount(type, count));
  return most;
}

// Writes ListIndexCount(primitiveType, count) indices for the vertices
// first .. first + count - 1 into out.
inline void WriteListIndices(int32_t primitiveType, uint32_t first, uint32_t count, uint32_t* out) {
  switch (primitiveType) {
    case D3DPT_POINTLIST:
      for (uint32_t k = 0; k < count; ++k)
        out[k] = first + k;
      break;
    case D3DPT_LINESTRIP:
      for (uint32_t k = 0; k + 1 < count; ++k) {
        out[2 * k] = first + k;
        out[2 * k + 1] = first + k + 1;
      }
      break;
    case D3DPT_TRIANGLESTRIP:
      for (uint32_t k = 0; k + 2 < count; ++k) {
        uint32_t* t = out + 3 * k;
        t[0] = first + k;
        t[1] = first + k + 1 + (k & 1);
        t[2] = first + k + 2 - (k & 1);
      }
      break;
    default:
      break;
  }
}

}  // namespace zorvane

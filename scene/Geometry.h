// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pure helpers shared by the scene code over the device records
// (platform/d3d/D3DRecords.h): vector and vertex makers, rotations, the
// matrix product, strip-triangle normals and the colour byte swap.
//
// Coordinates are left-handed (x right, y up, z into the screen); points are
// row vectors transformed as p' = p x M. Every stored intermediate value is
// rounded to a 32-bit float before it is used again, so results do not depend
// on how wide the processor's registers are.
//
// Pure functions on caller-owned values; any thread.

#include <cstdint>

#include "platform/d3d/D3DRecords.h"

namespace zorvane {

Vector3 MakeVector(float x, float y, float z);
Vertex MakeVertex(const Vector3& position, const Vector3& normal, float tu, float tv);

// r = a x b. r is cleared first and every product added into it in turn, so r
// must be a different matrix from a and b.
void MultiplyMatrix(Matrix4& r, const Matrix4& a, const Matrix4& b);

void XRotation(Matrix4& m, double angleRadians);
void YRotation(Matrix4& m, double angleRadians);

// Unit normal of the strip triangle that starts at strip[i], written into its
// three vertices (the first two accumulated when `accumulate`, the third always
// overwritten). `odd` swaps the second and third vertex to keep the winding of
// odd triangles. Returns false, changing nothing, for a triangle of no area.
// strip[i + 2] must exist.
bool TriangleNormal(Vertex* strip, int32_t i, bool odd, bool accumulate);
bool TriangleNormal(ColorVertex* strip, int32_t i, bool odd, bool accumulate);

// Adds n to the vertex normal and rescales the sum to unit length; a zero sum
// leaves the normal as it was.
void AddNormal(Vertex& vertex, const Vector3& n);
void AddNormal(ColorVertex& vertex, const Vector3& n);

// 0xAARRGGBB -> 0xAABBGGRR: exchanges the lowest and the third byte.
constexpr uint32_t SwapRedBlue(uint32_t colour) {
  return (colour & 0xFF000000u) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) |
         ((colour >> 16) & 0xFFu);
}

}  // namespace zorvane

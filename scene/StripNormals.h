// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Smooth normals of one strip of the coloured surface, with the same values
// as walking its triangles with TriangleNormal (the first triangle setting its
// three normals, each later one adding into its first two and setting its
// third), but computed per vertex in vector lanes.
//
// Vertex j of the walk ends as the normal of triangle max(j - 2, 0), followed
// by AddNormal of triangles max(j - 1, 1) .. min(j, last) in that order, so
// each vertex can be computed on its own. A triangle of no area changes
// nothing in the walk, which the per-vertex form cannot express: Compute then
// declines and the caller walks.
//
// Not thread safe: one instance per plane, used on the plane's thread.

#include <cstdint>
#include <vector>

namespace zorvane {

struct ColorVertex;

class StripNormals {
 public:
  // For strips of 2 * width vertices (width >= 2).
  explicit StripNormals(int32_t width);

  // Writes the normals of the strip's 2 * width vertices from their
  // positions. Returns false, writing nothing, when a triangle has no area.
  bool Compute(ColorVertex* strip);

 private:
  bool TriangleNormals(const ColorVertex* strip);
  void VertexNormals(ColorVertex* strip) const;

  const int32_t width_;
  // Split arrays: the positions of the strip's even vertices (its first row)
  // and odd vertices (its second row), then the normals of its even and odd
  // triangles (triangle 2c starts at even vertex c, 2c + 1 at odd vertex c).
  std::vector<float> evenX_, evenY_, evenZ_, oddX_, oddY_, oddZ_;
  std::vector<float> evenNx_, evenNy_, evenNz_, oddNx_, oddNy_, oddNz_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/D3DColorPlane.h"

#include <algorithm>
#include <atomic>

#include "scene/NormalMath.h"

namespace zorvane {

namespace {

// Fills a grid of points into triangle strips and keeps a version number that tells whether the
// points changed. The constructor checks the size, allocates the vertices once and runs a first
// grey fill. Each fill asks the callback for a point, writes it to its one or two slots, then
// derives the normals strip by strip and joins them across strip borders.
int32_t CheckedSize(int32_t value) {
  if (value < 2)
    throw PlaneSizeError();
  return value;
}

// The last version given to any plane.
std::atomic<uint64_t> lastVersion{0};

// Normals are left out because equal positions lead to equal normals. The comparison is exact, so
// even the smallest move counts as a change.
bool SamePoint(const ColorVertex& v, float x, float y, float z, uint32_t colour,
               uint32_t specular) {
  return v.x == x && v.y == y && v.z == z && v.diffuse == colour && v.specular == specular;
}

}  // namespace

// The members are initialised in declaration order, so a bad size throws before anything is
// allocated from it. A 4 x 3 grid gets 2 x 4 x 2 = 16 vertices.
TD3DColorPlane::TD3DColorPlane(int32_t width, int32_t height)
    : Width(CheckedSize(width)),
      Height(CheckedSize(height)),
      VertexCount(2 * Width * (Height - 1)),
      Vertices(static_cast<size_t>(VertexCount)),
      stripNormals_(Width) {
  Reset();
}

void TD3DColorPlane::Reset() {
  Fill(MakeVector(0.0f, 0.0f, 0.0f), false, 0.1f, PlaneCallback());
}

void TD3DColorPlane::Fill(const Vector3& origin, bool heightAlongY, float step,
                          PlaneCallback callback) {
  // Half the span is taken off so that the origin is the middle: 5 columns 0.1 apart start 0.2 to
  // the left. The height axis is not centred; it starts at the origin's own coordinate.
  const float ox = static_cast<float>(origin.x - step * 0.5 * (Width - 1));
  const float oy =
      heightAlongY ? origin.y : static_cast<float>(origin.y - step * 0.5 * (Height - 1));
  const float oz =
      heightAlongY ? static_cast<float>(origin.z - step * 0.5 * (Height - 1)) : origin.z;

  const int32_t stride = 2 * Width;
  // Version 0 means never filled, so the first fill takes a number even if its points equal the
  // initial vertices.
  bool changed = version_ == 0;
  for (int32_t r = 0; r < Height; ++r) {
    const double rowPos = static_cast<double>(r) * step;
    for (int32_t c = 0; c < Width; ++c) {
      float height = 0.0f;
      const uint32_t colour = callback ? callback(c, r, height) : kGrey;

      const double lifted = static_cast<double>(height) * step;
      const float x = static_cast<float>(static_cast<double>(c) * step + ox);
      const float y = static_cast<float>(heightAlongY ? lifted + oy : rowPos + oy);
      const float z = static_cast<float>(heightAlongY ? rowPos + oz : lifted + oz);

      // The point's copy in strip r - 1 (odd slot), then in strip r (even slot).
      const int32_t slots[2] = {2 * c + stride * (r - 1) + 1, 2 * c + stride * r};
      // With Width 4, point (1, 1) goes to slots 3 and 10. The first row has no strip before it
      // (negative index) and the last row none after it (index past the end), so those slots are
      // skipped.
      for (int32_t index : slots) {
        if (index < 0 || index >= VertexCount)
          continue;
        ColorVertex& v = Vertices[static_cast<size_t>(index)];
        changed = changed || !SamePoint(v, x, y, z, colour, SpecularColor);
        v.x = x;
        v.y = y;
        v.z = z;
        v.diffuse = colour;
        v.specular = SpecularColor;
      }
    }
  }
  // The normals follow from the positions alone.
  if (changed)
    version_ = lastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
  ComputeNormals();
}

void TD3DColorPlane::ComputeNormals() {
  const int32_t stride = 2 * Width;
  for (int32_t s = 0; s < Height - 1; ++s) {
    ColorVertex* strip = &Vertices[StripStart(s)];
    if (!stripNormals_.Compute(strip)) {
      // Slow path when Compute returns false. The first triangle overwrites old normals and later
      // ones accumulate; a strip of 8 vertices has triangles 0 to 5.
      for (int32_t i = 0; i <= stride - 3; ++i)
        TriangleNormal(strip, i, (i & 1) != 0, i != 0);
    }
  }

  // Join the strips: both copies of an inner point end with the same normal.
  for (int32_t r = 1; r <= Height - 2; ++r) {
    // All strips must be finished first, since both sides are summed here. The sum is rescaled in
    // b and copied to a; the outer rows have a single copy and are left out.
    for (int32_t c = 0; c < Width; ++c) {
      ColorVertex& a = Vertices[static_cast<size_t>(2 * c + stride * r)];
      ColorVertex& b = Vertices[static_cast<size_t>(2 * c + stride * r - stride + 1)];
      normal_math::AddNormalTo(b, MakeVector(a.nx, a.ny, a.nz));
      a.nx = b.nx;
      a.ny = b.ny;
      a.nz = b.nz;
    }
  }
}

}  // namespace zorvane

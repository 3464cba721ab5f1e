#include "scene/D3DColorPlane.h"

#include <algorithm>

#include "scene/NormalMath.h"

namespace zorvane {

namespace {

int32_t CheckedSize(int32_t value) {
  if (value < 2)
    throw PlaneSizeError();
  return value;
}

}  // namespace

TD3DColorPlane::TD3DColorPlane(int32_t width, int32_t height)
    : Width(CheckedSize(width)),
      Height(CheckedSize(height)),
      VertexCount(2 * Width * (Height - 1)),
      Vertices(static_cast<size_t>(VertexCount)),
      triangleNormals_(static_cast<size_t>(2 * Width - 2)) {
  Reset();
}

void TD3DColorPlane::Reset() {
  Fill(MakeVector(0.0f, 0.0f, 0.0f), false, 0.1f, PlaneCallback());
}

void TD3DColorPlane::Fill(const Vector3& origin, bool heightAlongY, float step,
                          PlaneCallback callback) {
  const float ox = static_cast<float>(origin.x - step * 0.5 * (Width - 1));
  const float oy =
      heightAlongY ? origin.y : static_cast<float>(origin.y - step * 0.5 * (Height - 1));
  const float oz =
      heightAlongY ? static_cast<float>(origin.z - step * 0.5 * (Height - 1)) : origin.z;

  const int32_t stride = 2 * Width;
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
      for (int32_t index : slots) {
        if (index < 0 || index >= VertexCount)
          continue;
        ColorVertex& v = Vertices[static_cast<size_t>(index)];
        v.x = x;
        v.y = y;
        v.z = z;
        v.diffuse = colour;
        v.specular = SpecularColor;
      }
    }
  }
  ComputeNormals();
}

void TD3DColorPlane::ComputeNormals() {
  const int32_t stride = 2 * Width;
  for (int32_t s = 0; s < Height - 1; ++s) {
    ColorVertex* strip = &Vertices[StripStart(s)];
    if (!StripNormalsPerVertex(strip)) {
      for (int32_t i = 0; i <= stride - 3; ++i)
        TriangleNormal(strip, i, (i & 1) != 0, i != 0);
    }
  }

  // Join the strips: both copies of an inner point end with the same normal.
  for (int32_t r = 1; r <= Height - 2; ++r) {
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

namespace {

typedef float Floats __attribute__((vector_size(sizeof(float) * TD3DColorPlane::kLanes)));
typedef double Doubles __attribute__((vector_size(sizeof(double) * TD3DColorPlane::kLanes)));
typedef int32_t Ints __attribute__((vector_size(sizeof(int32_t) * TD3DColorPlane::kLanes)));

struct Normals {
  Floats x, y, z;
};

Floats Lengths(const Floats& x, const Floats& y, const Floats& z) {
  const Doubles dx = __builtin_convertvector(x, Doubles), dy = __builtin_convertvector(y, Doubles),
                dz = __builtin_convertvector(z, Doubles);
  Doubles squares = dx * dx + dy * dy + dz * dz;
  for (int l = 0; l < TD3DColorPlane::kLanes; ++l)
    squares[l] = __builtin_sqrt(squares[l]);
  return __builtin_convertvector(squares, Floats);
}

// AddNormal in every lane: the renormalised sum, or the old normal where the
// sum is zero.
void AddNormals(Normals& v, const Normals& n) {
  const Floats sx = v.x + n.x, sy = v.y + n.y, sz = v.z + n.z;
  const Floats length = Lengths(sx, sy, sz);
  const Ints keep = length == 0.0f;
  const Floats inverse = 1.0f / length;
  v.x = keep ? v.x : sx * inverse;
  v.y = keep ? v.y : sy * inverse;
  v.z = keep ? v.z : sz * inverse;
}

}  // namespace

void TD3DColorPlane::InnerNormals(ColorVertex* strip, int32_t first) const {
  Normals lanes[3];  // triangles first - 2 + t for lane 0
  for (int t = 0; t < 3; ++t)
    for (int l = 0; l < kLanes; ++l) {
      const Vector3& n = triangleNormals_[static_cast<size_t>(first - 2 + t + l)];
      lanes[t].x[l] = n.x;
      lanes[t].y[l] = n.y;
      lanes[t].z[l] = n.z;
    }
  Normals v = lanes[0];
  AddNormals(v, lanes[1]);
  AddNormals(v, lanes[2]);
  for (int l = 0; l < kLanes; ++l) {
    ColorVertex& out = strip[first + l];
    out.nx = v.x[l];
    out.ny = v.y[l];
    out.nz = v.z[l];
  }
}

bool TD3DColorPlane::StripNormalsPerVertex(ColorVertex* strip) {
  // Triangle i of the strip sets the normals of vertices i, i + 1, i + 2 when
  // it is the first and otherwise adds into i and i + 1 and sets i + 2. So
  // vertex j ends as: the normal of triangle max(j - 2, 0), then AddNormal of
  // triangles max(j - 1, 1) .. min(j, last) in that order. Computing each
  // vertex on its own gives the same values as walking the triangles in
  // turn, with independent work the processor can overlap. A triangle of no
  // area changes nothing in the walk, which this form cannot express, so such
  // a strip takes the walk instead.
  const int32_t triangles = 2 * Width - 2;
  for (int32_t i = 0; i < triangles; ++i)
    if (!normal_math::NormalOf(strip, i, (i & 1) != 0, triangleNormals_[static_cast<size_t>(i)]))
      return false;

  // Inner vertices (2 .. triangles - 1) take triangles j - 2, j - 1, j: four
  // at a time with the same arithmetic in vector lanes; the rest one by one.
  int32_t j = 0;
  const auto perVertex = [&](int32_t vertex) {
    ColorVertex& v = strip[vertex];
    const Vector3& first = triangleNormals_[static_cast<size_t>(std::max(vertex - 2, 0))];
    v.nx = first.x;
    v.ny = first.y;
    v.nz = first.z;
    for (int32_t k = std::max(vertex - 1, 1); k <= std::min(vertex, triangles - 1); ++k)
      normal_math::AddNormalTo(v, triangleNormals_[static_cast<size_t>(k)]);
  };
  for (; j < 2; ++j)
    perVertex(j);
  for (; j + kLanes <= triangles; j += kLanes)
    InnerNormals(strip, j);
  for (; j < 2 * Width; ++j)
    perVertex(j);
  return true;
}

}  // namespace zorvane

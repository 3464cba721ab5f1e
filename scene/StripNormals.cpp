// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/StripNormals.h"

#include <cstring>

#include "scene/D3DColorPlane.h"
#include "scene/NormalMath.h"

namespace zorvane {

namespace {

constexpr int kLanes = 4;
typedef float Floats __attribute__((vector_size(sizeof(float) * kLanes)));
typedef double Doubles __attribute__((vector_size(sizeof(double) * kLanes)));
typedef int32_t Ints __attribute__((vector_size(sizeof(int32_t) * kLanes)));

struct Vectors {
  Floats x, y, z;
};

Floats Load(const std::vector<float>& array, int32_t at) {
  Floats v;
  std::memcpy(&v, array.data() + at, sizeof v);
  return v;
}

Vectors Load(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
             int32_t at) {
  return {Load(x, at), Load(y, at), Load(z, at)};
}

Doubles Wide(const Floats& v) {
  return __builtin_convertvector(v, Doubles);
}

// sqrt(x² + y² + z²) held in double, stored as a float, per lane.
Floats Lengths(const Vectors& v) {
  Doubles squares = Wide(v.x) * Wide(v.x) + Wide(v.y) * Wide(v.y) + Wide(v.z) * Wide(v.z);
  for (int l = 0; l < kLanes; ++l)
    squares[l] = __builtin_sqrt(squares[l]);
  return __builtin_convertvector(squares, Floats);
}

// a * b - c * d: exact products in double, one rounding to a float.
Floats Cross(const Floats& a, const Floats& b, const Floats& c, const Floats& d) {
  return __builtin_convertvector(Wide(a) * Wide(b) - Wide(c) * Wide(d), Floats);
}

// The unit normal of triangles (p, q, r) per lane; lanes of no area are
// flagged in `flat`.
Vectors TriangleNormals(const Vectors& p, const Vectors& q, const Vectors& r, Ints& flat) {
  const Vectors d1{q.x - p.x, q.y - p.y, q.z - p.z};
  const Vectors d2{q.x - r.x, q.y - r.y, q.z - r.z};
  const Vectors n{Cross(d1.z, d2.y, d1.y, d2.z), Cross(d1.x, d2.z, d1.z, d2.x),
                  Cross(d1.y, d2.x, d1.x, d2.y)};
  const Floats length = Lengths(n);
  flat |= length == 0.0f;
  const Floats inverse = 1.0f / length;
  return {n.x * inverse, n.y * inverse, n.z * inverse};
}

// AddNormal per lane: the renormalised sum, or the old normal where the sum is
// zero.
void AddNormals(Vectors& v, const Vectors& n) {
  const Vectors sum{v.x + n.x, v.y + n.y, v.z + n.z};
  const Floats length = Lengths(sum);
  const Ints keep = length == 0.0f;
  const Floats inverse = 1.0f / length;
  v.x = keep ? v.x : sum.x * inverse;
  v.y = keep ? v.y : sum.y * inverse;
  v.z = keep ? v.z : sum.z * inverse;
}

void Store(const Floats& v, std::vector<float>& array, int32_t at) {
  std::memcpy(array.data() + at, &v, sizeof v);
}

}  // namespace

StripNormals::StripNormals(int32_t width)
    : width_(width),
      evenX_(static_cast<size_t>(width)),
      evenY_(evenX_.size()),
      evenZ_(evenX_.size()),
      oddX_(evenX_.size()),
      oddY_(evenX_.size()),
      oddZ_(evenX_.size()),
      evenNx_(evenX_.size()),
      evenNy_(evenX_.size()),
      evenNz_(evenX_.size()),
      oddNx_(evenX_.size()),
      oddNy_(evenX_.size()),
      oddNz_(evenX_.size()) {}

bool StripNormals::Compute(ColorVertex* strip) {
  if (!TriangleNormals(strip))
    return false;
  VertexNormals(strip);
  return true;
}

bool StripNormals::TriangleNormals(const ColorVertex* strip) {
  for (int32_t c = 0; c < width_; ++c) {
    const ColorVertex& e = strip[2 * c];
    const ColorVertex& o = strip[2 * c + 1];
    const size_t at = static_cast<size_t>(c);
    evenX_[at] = e.x;
    evenY_[at] = e.y;
    evenZ_[at] = e.z;
    oddX_[at] = o.x;
    oddY_[at] = o.y;
    oddZ_[at] = o.z;
  }

  // Triangle 2c is (even c, odd c, even c + 1); triangle 2c + 1, odd in the
  // strip and so taken with its last two corners swapped, is (odd c,
  // odd c + 1, even c + 1).
  const int32_t perParity = width_ - 1;
  Ints flat{};
  int32_t c = 0;
  for (; c + kLanes <= perParity; c += kLanes) {
    const Vectors e0 = Load(evenX_, evenY_, evenZ_, c), e1 = Load(evenX_, evenY_, evenZ_, c + 1);
    const Vectors o0 = Load(oddX_, oddY_, oddZ_, c), o1 = Load(oddX_, oddY_, oddZ_, c + 1);
    const Vectors even = ::zorvane::TriangleNormals(e0, o0, e1, flat);
    const Vectors odd = ::zorvane::TriangleNormals(o0, o1, e1, flat);
    Store(even.x, evenNx_, c);
    Store(even.y, evenNy_, c);
    Store(even.z, evenNz_, c);
    Store(odd.x, oddNx_, c);
    Store(odd.y, oddNy_, c);
    Store(odd.z, oddNz_, c);
  }
  for (int l = 0; l < kLanes; ++l)
    if (flat[l])
      return false;

  for (; c < perParity; ++c) {
    Vector3 even, odd;
    if (!normal_math::NormalOf(strip, 2 * c, false, even) ||
        !normal_math::NormalOf(strip, 2 * c + 1, true, odd))
      return false;
    const size_t at = static_cast<size_t>(c);
    evenNx_[at] = even.x;
    evenNy_[at] = even.y;
    evenNz_[at] = even.z;
    oddNx_[at] = odd.x;
    oddNy_[at] = odd.y;
    oddNz_[at] = odd.z;
  }
  return true;
}

void StripNormals::VertexNormals(ColorVertex* strip) const {
  const int32_t last = 2 * width_ - 3;  // index of the strip's last triangle
  const auto triangle = [&](int32_t k) {
    const size_t at = static_cast<size_t>(k / 2);
    return k % 2 == 0 ? MakeVector(evenNx_[at], evenNy_[at], evenNz_[at])
                      : MakeVector(oddNx_[at], oddNy_[at], oddNz_[at]);
  };
  const auto oneVertex = [&](int32_t j) {
    ColorVertex& v = strip[j];
    normal_math::SetNormal(v, triangle(j < 2 ? 0 : j - 2));
    for (int32_t k = j < 2 ? 1 : j - 1; k <= (j < last ? j : last); ++k)
      normal_math::AddNormalTo(v, triangle(k));
  };
  const auto write = [&](const Vectors& n, int32_t first, int32_t step) {
    for (int l = 0; l < kLanes; ++l) {
      ColorVertex& v = strip[first + step * l];
      v.nx = n.x[l];
      v.ny = n.y[l];
      v.nz = n.z[l];
    }
  };

  oneVertex(0);
  oneVertex(1);
  // Inner columns c = 1 .. width - 2: even vertex 2c takes triangles 2c - 2,
  // 2c - 1, 2c (even c - 1, odd c - 1, even c); odd vertex 2c + 1 takes
  // 2c - 1, 2c, 2c + 1 (odd c - 1, even c, odd c).
  int32_t c = 1;
  for (; c + kLanes <= width_ - 1; c += kLanes) {
    const Vectors evenBefore = Load(evenNx_, evenNy_, evenNz_, c - 1);
    const Vectors oddBefore = Load(oddNx_, oddNy_, oddNz_, c - 1);
    const Vectors evenHere = Load(evenNx_, evenNy_, evenNz_, c);
    const Vectors oddHere = Load(oddNx_, oddNy_, oddNz_, c);
    Vectors even = evenBefore;
    AddNormals(even, oddBefore);
    AddNormals(even, evenHere);
    Vectors odd = oddBefore;
    AddNormals(odd, evenHere);
    AddNormals(odd, oddHere);
    write(even, 2 * c, 2);
    write(odd, 2 * c + 1, 2);
  }
  for (int32_t j = 2 * c; j < 2 * width_; ++j)
    oneVertex(j);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Geometry.h"

#include <cmath>

#include "scene/D3DColorPlane.h"
#include "scene/NormalMath.h"

namespace zorvane {

namespace {

// Implements the vector, matrix and normal helpers behind the scene's geometry. The template
// serves both vertex types: it computes a triangle's normal first and touches the vertices only if
// that succeeds, so a triangle of no area leaves them alone. The public overloads forward to it,
// and the normal arithmetic itself comes from normal_math.
template <class V>
bool TriangleNormalOf(V* strip, int32_t i, bool odd, bool accumulate) {
  Vector3 n;
  if (!normal_math::NormalOf(strip, i, odd, n))
    return false;
  if (accumulate) {
    normal_math::AddNormalTo(strip[i], n);
    normal_math::AddNormalTo(strip[i + 1], n);
  } else {
    normal_math::SetNormal(strip[i], n);
    normal_math::SetNormal(strip[i + 1], n);
  }
  // Walking a strip upwards, this vertex is new to the strip, so overwriting clears what an
  // earlier fill left; the next two triangles then add to it.
  normal_math::SetNormal(strip[i + 2], n);
  return true;
}

}  // namespace

Vector3 MakeVector(float x, float y, float z) {
  return {x, y, z};
}

Vertex MakeVertex(const Vector3& position, const Vector3& normal, float tu, float tv) {
  return {position.x, position.y, position.z, normal.x, normal.y, normal.z, tu, tv};
}

// The running sum is rounded to float after every product, so changing the loop order over k could
// change the last bits of the result.
void MultiplyMatrix(Matrix4& r, const Matrix4& a, const Matrix4& b) {
  for (auto& row : r.m)
    for (float& e : row)
      e = 0.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        r.m[i][j] = static_cast<float>(r.m[i][j] + static_cast<double>(a.m[i][k]) * b.m[k][j]);
}

// With row vectors a positive angle turns +y towards +z.
void XRotation(Matrix4& m, double angleRadians) {
  SetIdentity(m);
  const float c = static_cast<float>(std::cos(angleRadians));
  const float s = static_cast<float>(std::sin(angleRadians));
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
}

// A positive angle turns +z towards +x; the sine signs are therefore opposite to those in
// XRotation.
void YRotation(Matrix4& m, double angleRadians) {
  SetIdentity(m);
  const float c = static_cast<float>(std::cos(angleRadians));
  const float s = static_cast<float>(std::sin(angleRadians));
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
}

bool TriangleNormal(Vertex* strip, int32_t i, bool odd, bool accumulate) {
  return TriangleNormalOf(strip, i, odd, accumulate);
}

bool TriangleNormal(ColorVertex* strip, int32_t i, bool odd, bool accumulate) {
  return TriangleNormalOf(strip, i, odd, accumulate);
}

void AddNormal(Vertex& vertex, const Vector3& n) {
  normal_math::AddNormalTo(vertex, n);
}
void AddNormal(ColorVertex& vertex, const Vector3& n) {
  normal_math::AddNormalTo(vertex, n);
}

}  // namespace zorvane

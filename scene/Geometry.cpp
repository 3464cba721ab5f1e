#include "scene/Geometry.h"

#include <cmath>

#include "scene/D3DColorPlane.h"

namespace zorvane {

namespace {

// Both vertex records start with position and normal; the normal helpers work
// on that common prefix.
template <class V>
void AddNormalTo(V& vertex, const Vector3& n) {
  const float sx = vertex.nx + n.x;
  const float sy = vertex.ny + n.y;
  const float sz = vertex.nz + n.z;
  const float length = static_cast<float>(
      std::sqrt(static_cast<double>(sx) * sx + static_cast<double>(sy) * sy +
                static_cast<double>(sz) * sz));
  if (length == 0.0f) return;
  const float inverse = 1.0f / length;
  vertex.nx = sx * inverse;
  vertex.ny = sy * inverse;
  vertex.nz = sz * inverse;
}

template <class V>
void SetNormal(V& vertex, const Vector3& n) {
  vertex.nx = n.x;
  vertex.ny = n.y;
  vertex.nz = n.z;
}

// Products of two floats are exact in double, so each component is the
// difference of two exact products rounded once to 32 bits.
float CrossComponent(float a, float b, float c, float d) {
  return static_cast<float>(static_cast<double>(a) * b - static_cast<double>(c) * d);
}

template <class V>
bool NormalOf(const V* strip, int32_t i, bool odd, Vector3& n) {
  const V& p = strip[i];
  const V& q = odd ? strip[i + 2] : strip[i + 1];
  const V& r = odd ? strip[i + 1] : strip[i + 2];

  const Vector3 d1{q.x - p.x, q.y - p.y, q.z - p.z};
  const Vector3 d2{q.x - r.x, q.y - r.y, q.z - r.z};
  const Vector3 c{CrossComponent(d1.z, d2.y, d1.y, d2.z), CrossComponent(d1.x, d2.z, d1.z, d2.x),
                  CrossComponent(d1.y, d2.x, d1.x, d2.y)};

  const float length = static_cast<float>(
      std::sqrt(static_cast<double>(c.x) * c.x + static_cast<double>(c.y) * c.y +
                static_cast<double>(c.z) * c.z));
  if (length == 0.0f) return false;
  const float inverse = 1.0f / length;
  n = {c.x * inverse, c.y * inverse, c.z * inverse};
  return true;
}

template <class V>
bool TriangleNormalOf(V* strip, int32_t i, bool odd, bool accumulate) {
  Vector3 n;
  if (!NormalOf(strip, i, odd, n)) return false;
  if (accumulate) {
    AddNormalTo(strip[i], n);
    AddNormalTo(strip[i + 1], n);
  } else {
    SetNormal(strip[i], n);
    SetNormal(strip[i + 1], n);
  }
  SetNormal(strip[i + 2], n);
  return true;
}

}  // namespace

Vector3 MakeVector(float x, float y, float z) { return {x, y, z}; }

Vertex MakeVertex(const Vector3& position, const Vector3& normal, float tu, float tv) {
  return {position.x, position.y, position.z, normal.x, normal.y, normal.z, tu, tv};
}

void SetIdentity(Matrix4& m) {
  for (auto& row : m.m)
    for (float& e : row) e = 0.0f;
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
}

void MultiplyMatrix(Matrix4& r, const Matrix4& a, const Matrix4& b) {
  for (auto& row : r.m)
    for (float& e : row) e = 0.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        r.m[i][j] = static_cast<float>(r.m[i][j] + static_cast<double>(a.m[i][k]) * b.m[k][j]);
}

void XRotation(Matrix4& m, double angleRadians) {
  SetIdentity(m);
  const float c = static_cast<float>(std::cos(angleRadians));
  const float s = static_cast<float>(std::sin(angleRadians));
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
}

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

bool StripTriangleNormal(const Vertex* strip, int32_t i, bool odd, Vector3& n) {
  return NormalOf(strip, i, odd, n);
}

bool StripTriangleNormal(const ColorVertex* strip, int32_t i, bool odd, Vector3& n) {
  return NormalOf(strip, i, odd, n);
}

void AddNormal(Vertex& vertex, const Vector3& n) { AddNormalTo(vertex, n); }
void AddNormal(ColorVertex& vertex, const Vector3& n) { AddNormalTo(vertex, n); }

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorvane {
namespace {

// Checks the vector, matrix, vertex-normal and colour helpers of the scene geometry against
// results worked out by hand. Small helpers carry a point through a matrix, compare vectors within
// a tolerance and pull the normal out of a vertex, so the tests can state plain expected vectors.
// The matrix tests fix the row-vector convention, and the strip tests fix how triangle normals are
// replaced or accumulated in shared vertices. Each test builds its own data, so their order does
// not matter.
constexpr double kPi = std::numbers::pi;

// Treats p as a row vector with w = 1, so translation sits in row 3. The resulting w is not
// computed, which suits the rotations tested here.
Vector3 Transform(const Vector3& p, const Matrix4& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

Vector3 NormalOf(const Vertex& v) {
  return {v.nx, v.ny, v.nz};
}

TEST(Geometry, MakersFillEveryField) {
  const Vertex v = MakeVertex(MakeVector(1, 2, 3), MakeVector(4, 5, 6), 7, 8);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 3);
  EXPECT_EQ(v.nx, 4);
  EXPECT_EQ(v.ny, 5);
  EXPECT_EQ(v.nz, 6);
  EXPECT_EQ(v.tu, 7);
  EXPECT_EQ(v.tv, 8);
}

TEST(Geometry, IdentityAndProduct) {
  Matrix4 id, a, r;
  SetIdentity(id);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(id.m[i][j], i == j ? 1.0f : 0.0f);
      // The elements run from 1 to 16 and the matrix is not symmetric, so swapped indices or a
      // transposed result would show.
      a.m[i][j] = static_cast<float>(i * 4 + j + 1);
    }
  // Stale values in r must not survive: it is cleared first.
  for (auto& row : r.m)
    for (float& e : row)
      e = 99.0f;
  MultiplyMatrix(r, a, id);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(r.m[i][j], a.m[i][j]);

  // Row i of a times column j of a, worked out by hand for two elements.
  MultiplyMatrix(r, a, a);
  EXPECT_EQ(r.m[0][0], 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
  EXPECT_EQ(r.m[3][2], 13 * 3 + 14 * 7 + 15 * 11 + 16 * 15);
}

TEST(Geometry, RotationsMapAxes) {
  Matrix4 x, y;
  XRotation(x, kPi / 2);
  YRotation(y, kPi / 2);
  ExpectNear(Transform({0, 1, 0}, x), {0, 0, 1});
  ExpectNear(Transform({1, 0, 0}, y), {0, 0, -1});
  EXPECT_EQ(x.m[0][0], 1.0f);
  EXPECT_EQ(x.m[3][3], 1.0f);
  EXPECT_EQ(y.m[1][1], 1.0f);
}

TEST(Geometry, ProductRotatesAboutXThenY) {
  for (double a : {0.3, -1.1, 2.5})
    for (double b : {0.7, -0.4, 3.0}) {
      Matrix4 x, y, xy;
      XRotation(x, a);
      YRotation(y, b);
      // With row vectors the left factor acts first, so x times y means X and then Y. Exchanging
      // the operands would turn the other way round.
      MultiplyMatrix(xy, x, y);
      const Vector3 afterX = Transform({0, 0, 1}, x);
      ExpectNear(Transform({0, 0, 1}, xy), Transform(afterX, y));
      // By hand: X by a takes (0,0,1) to (0, -sin a, cos a); Y by b then gives
      // (cos a sin b, -sin a, cos a cos b).
      ExpectNear(Transform({0, 0, 1}, xy),
                 {static_cast<float>(std::cos(a) * std::sin(b)), static_cast<float>(-std::sin(a)),
                  static_cast<float>(std::cos(a) * std::cos(b))});
    }
}

TEST(Geometry, GridStripTrianglesFaceUp) {
  Vertex strip[4] = {MakeVertex({0, 0, 0}, {9, 9, 9}, 0, 0), MakeVertex({0, 0, 1}, {9, 9, 9}, 0, 0),
                     MakeVertex({1, 0, 0}, {9, 9, 9}, 0, 0),
                     MakeVertex({1, 0, 1}, {9, 9, 9}, 0, 0)};
  // The first call replaces the (9, 9, 9) placeholders, which would otherwise leak into the sums
  // made by the second call.
  ASSERT_TRUE(TriangleNormal(strip, 0, false, false));
  for (int i = 0; i < 3; ++i)
    ExpectNear(NormalOf(strip[i]), {0, 1, 0});
  // Winding alternates along a strip: vertices 1, 2, 3 taken in order give (0, -1, 0), so the odd
  // flag has to flip the result. Vertices 1 and 2 are shared and accumulate, while vertex 3 is
  // still a placeholder and must be overwritten.
  ASSERT_TRUE(TriangleNormal(strip, 1, true, true));
  for (int i = 0; i < 4; ++i)
    ExpectNear(NormalOf(strip[i]), {0, 1, 0});
}

TEST(Geometry, AccumulateAddsIntoFirstTwoAndSetsThird) {
  // A tilted triangle accumulated onto normals (0, 1, 0): the first two become
  // the renormalised sum, the third takes the triangle's normal.
  Vertex strip[3] = {MakeVertex({0, 0, 0}, {0, 1, 0}, 0, 0), MakeVertex({0, 1, 1}, {0, 1, 0}, 0, 0),
                     MakeVertex({1, 0, 0}, {0, 1, 0}, 0, 0)};
  // The edges (0, 1, 1) and (1, 0, 0) have the cross product (0, 1, -1), of length sqrt 2.
  ASSERT_TRUE(TriangleNormal(strip, 0, false, true));
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  ExpectNear(NormalOf(strip[2]), {0, h, -h});
  // The sum (0, 1 + h, -h) is about 1.848 long, which gives roughly (0, 0.924, -0.383).
  const float len = std::sqrt(h * h + (1 + h) * (1 + h));
  ExpectNear(NormalOf(strip[0]), {0, (1 + h) / len, -h / len});
  ExpectNear(NormalOf(strip[1]), {0, (1 + h) / len, -h / len});
}

TEST(Geometry, DegenerateTriangleChangesNothing) {
  Vertex strip[3] = {MakeVertex({2, 2, 2}, {1, 0, 0}, 0, 0), MakeVertex({2, 2, 2}, {0, 1, 0}, 0, 0),
                     MakeVertex({2, 2, 2}, {0, 0, 1}, 0, 0)};
  // All three corners coincide, so there is no direction to normalise. The zero tolerance demands
  // the old normals exactly, for either winding.
  for (bool odd : {false, true}) {
    EXPECT_FALSE(TriangleNormal(strip, 0, odd, false));
    ExpectNear(NormalOf(strip[0]), {1, 0, 0}, 0);
    ExpectNear(NormalOf(strip[1]), {0, 1, 0}, 0);
    ExpectNear(NormalOf(strip[2]), {0, 0, 1}, 0);
  }
}

TEST(Geometry, AddNormal) {
  Vertex v = MakeVertex({0, 0, 0}, {0, 0, 1}, 0, 0);
  AddNormal(v, {0, 0, -1});  // zero sum: unchanged
  ExpectNear(NormalOf(v), {0, 0, 1}, 0);
  AddNormal(v, {1, 0, 0});
  const float h = static_cast<float>(1.0 / std::sqrt(2.0));
  ExpectNear(NormalOf(v), {h, 0, h});
}

TEST(Geometry, SwapRedBlue) {
  EXPECT_EQ(SwapRedBlue(0xFF102030u), 0xFF302010u);
  EXPECT_EQ(SwapRedBlue(0xFF808080u), 0xFF808080u);
  // Four different bytes show which ones move: 0x34 and 0x78 trade places, while 0x12 and 0x56
  // stay.
  EXPECT_EQ(SwapRedBlue(0x12345678u), 0x12785634u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

}  // namespace
}  // namespace zorvane

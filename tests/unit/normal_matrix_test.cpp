// SPDX-License-Identifier: GPL-3.0-or-later
// The normal matrix against a double-precision reference: the inverse of the
// world's 3 x 3 part by Gauss-Jordan elimination with partial pivoting, read
// back in GL's column-major order, for rotations, scalings, shears, a
// mirror, a translated world (the translation plays no part) and singular
// parts.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "platform/d3d/NormalMatrix.h"

namespace zorvane {
namespace {

// The inverse of a's 3 x 3 part; false when it is singular.
bool ReferenceInverse(const Matrix4& a, double inv[3][3]) {
  double m[3][6];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c)
      m[r][c] = c < 3 ? a.m[r][c] : (c - 3 == r ? 1.0 : 0.0);
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
        pivot = r;
    if (m[pivot][col] == 0.0)
      return false;
    std::swap(m[col], m[pivot]);
    const double p = m[col][col];
    for (double& e : m[col])
      e /= p;
    for (int r = 0; r < 3; ++r) {
      if (r == col)
        continue;
      const double f = m[r][col];
      for (int c = 0; c < 6; ++c)
        m[r][c] -= f * m[col][c];
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      inv[r][c] = m[r][c + 3];
  return true;
}

Matrix4 Make(std::initializer_list<float> rows3x3, float tx = 0, float ty = 0, float tz = 0) {
  Matrix4 m;
  SetIdentity(m);
  auto it = rows3x3.begin();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.m[r][c] = *it++;
  m.m[3][0] = tx;
  m.m[3][1] = ty;
  m.m[3][2] = tz;
  return m;
}

TEST(NormalMatrixTest, IsTheInverseOfTheWorldsPartInColumnMajorOrder) {
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  struct Case {
    const char* name;
    Matrix4 world;
  };
  const Case cases[] = {
      {"identity", Make({1, 0, 0, 0, 1, 0, 0, 0, 1})},
      {"x rotation", Make({1, 0, 0, 0, c, s, 0, -s, c})},
      {"y rotation, translated", Make({c, 0, -s, 0, 1, 0, s, 0, c}, 3.5f, -2.0f, 40.0f)},
      {"non-uniform scale", Make({2, 0, 0, 0, 0.5f, 0, 0, 0, 8})},
      {"shear", Make({1, 0.75f, 0, 0, 1, 0, 0.25f, 0, 1})},
      {"mirror", Make({-1, 0, 0, 0, 1, 0, 0, 0, 1})},
      {"general", Make({0.3f, -1.2f, 2.5f, 4.0f, 0.1f, -0.7f, -2.2f, 3.3f, 0.9f})},
      {"tiny scale", Make({1e-3f, 0, 0, 0, 1e-3f, 0, 0, 0, 1e-3f})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double inv[3][3];
    ASSERT_TRUE(ReferenceInverse(k.world, inv));
    float normal[9];
    NormalMatrix(k.world, normal);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(normal[col * 3 + r], inv[r][col], 1e-6 * (1.0 + std::fabs(inv[r][col])))
            << "row " << r << " column " << col;
  }
}

TEST(NormalMatrixTest, SingularPartFallsBackToThePartItself) {
  const Matrix4 cases[] = {
      Make({0, 0, 0, 0, 0, 0, 0, 0, 0}),
      Make({1, 2, 3, 2, 4, 6, 0, 1, 0}, 5, 6, 7),  // two parallel rows
      Make({1, 0, 0, 0, 1, 0, 0, 0, 0}),           // flattened onto z = 0
  };
  for (const Matrix4& m : cases) {
    double inv[3][3];
    ASSERT_FALSE(ReferenceInverse(m, inv));
    float normal[9];
    NormalMatrix(m, normal);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        EXPECT_EQ(normal[col * 3 + r], m.m[col][r]);
  }
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "scene/D3DColorPlane.h"

namespace zorvane {
namespace {

// Grid point (c, r) is stored as vertex 2c of strip r and 2c + 1 of strip r - 1.
const ColorVertex* Copy(const TD3DColorPlane& p, int c, int r, bool inStripBelow) {
  // Strip r holds row r at its even vertices and row r + 1 at its odd ones. With Width 5, point
  // (2, 1) is vertex 14 in strip 1 and vertex 5 in strip 0. The last row has no even copy and row
  // 0 has no odd one, so a caller must not ask for those: the index would fall past the end, or go
  // negative and wrap in the cast.
  const int index = inStripBelow ? 2 * c + 2 * p.Width * (r - 1) + 1 : 2 * c + 2 * p.Width * r;
  return &p.Vertices[static_cast<size_t>(index)];
}

// A plane of w by h points has h - 1 strips of 2w vertices, as each inner row is stored twice: 24
// by 24 gives 23 * 48 = 1104. The 5 by 3 case tells the sides apart, since swapping them would
// give 4 strips of 6.
TEST(ColorPlane, SizesAndStrips) {
  struct Case {
    int w, h, vertices, strips, perStrip;
  };
  for (Case c : {Case{2, 2, 4, 1, 4}, Case{24, 24, 1104, 23, 48}, Case{64, 64, 8064, 63, 128},
                 Case{5, 3, 20, 2, 10}}) {
    TD3DColorPlane p(c.w, c.h);
    EXPECT_EQ(p.VertexCount, c.vertices);
    EXPECT_EQ(p.Vertices.size(), static_cast<size_t>(c.vertices));
    EXPECT_EQ(p.StripCount(), c.strips);
    EXPECT_EQ(p.StripVertexCount(), c.perStrip);
    EXPECT_EQ(p.SpecularColor, 0u);
  }
}

TEST(ColorPlane, TooSmallIsAnError) {
  // Each pair has at least one side below 2, the least that makes a strip. The first two put the
  // short side in turn on width and height, and the last covers a negative one.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{0, 0}, std::pair{-3, 4}}) {
    try {
      TD3DColorPlane p(w, h);
      // Reached only when the constructor returns. An exception of another type passes the catch
      // below and fails the test through the framework.
      ADD_FAILURE() << w << " x " << h << " was accepted";
    } catch (const PlaneSizeError& e) {
      EXPECT_STREQ(e.what(), "TD3DColorPlane W/H init error");
    }
  }
}

// Before any Fill the points stand in the x-y plane, 0.1 apart and centred on the origin: with 5
// by 4 points x runs from -0.2 to 0.2 and y from -0.15 to 0.15.
TEST(ColorPlane, CreateLeavesAGreyVerticalPlane) {
  TD3DColorPlane p(5, 4);
  for (int r = 0; r < p.Height; ++r)
    for (int c = 0; c < p.Width; ++c)
      for (bool below : {false, true}) {
        // Leaves out the copies that do not exist, the odd one of row 0 and the even one of the
        // last row. The 30 that remain are all the vertices of 3 strips of 10.
        if ((below && r == 0) || (!below && r == p.Height - 1))
          continue;
        const ColorVertex& v = *Copy(p, c, r, below);
        EXPECT_EQ(v.diffuse, 0xFF808080u);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_FLOAT_EQ(v.x, 0.1f * (c - 2.0f));
        EXPECT_FLOAT_EQ(v.y, 0.1f * (r - 1.5f));
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_NEAR(v.nx, 0.0f, 1e-6f);
        EXPECT_NEAR(v.ny, 0.0f, 1e-6f);
        EXPECT_NEAR(v.nz, -1.0f, 1e-6f);
      }
}

// The plane has 6 * 5 = 30 points but 4 * 12 = 48 vertices, so 30 calls show that a point shared
// by two strips is asked for once.
TEST(ColorPlane, FlatFillFacesUpAndCallsOncePerPointRowByRow) {
  TD3DColorPlane p(6, 5);
  p.SpecularColor = 0xFF141414u;
  int calls = 0;
  int expectedColumn = 0, expectedRow = 0;
  p.Fill({0, 0, 0}, true, 1.0f, [&](int32_t c, int32_t r, float& height) {
    EXPECT_EQ(c, expectedColumn);
    EXPECT_EQ(r, expectedRow);
    // The counters step through a row before going to the next, so a callback run column by column
    // would fail at its second call.
    if (++expectedColumn == 6) {
      expectedColumn = 0;
      ++expectedRow;
    }
    ++calls;
    height = 0.0f;
    // Row and column are packed into the colour so that each point has its own: column 3 of row 2
    // gives 0xFF000023. A vertex filled from the wrong point would show it.
    return 0xFF000000u | static_cast<uint32_t>(r * 16 + c);
  });
  EXPECT_EQ(calls, 30);
  for (const ColorVertex& v : p.Vertices) {
    EXPECT_NEAR(v.nx, 0.0f, 1e-6f);
    EXPECT_NEAR(v.ny, 1.0f, 1e-6f);
    EXPECT_NEAR(v.nz, 0.0f, 1e-6f);
    EXPECT_EQ(v.specular, 0xFF141414u);
  }
  // Both copies of a point carry its position and colour; x and z centre the
  // grid like the columns.
  const ColorVertex& a = *Copy(p, 3, 2, false);
  const ColorVertex& b = *Copy(p, 3, 2, true);
  for (const ColorVertex* v : {&a, &b}) {
    EXPECT_EQ(v->diffuse, 0xFF000000u | (2 * 16 + 3));
    // Half of the last column index is taken off, 5 / 2 = 2.5, and for the rows below 4 / 2 = 2.
    EXPECT_FLOAT_EQ(v->x, 3 - 2.5f);
    EXPECT_FLOAT_EQ(v->y, 0.0f);
    EXPECT_FLOAT_EQ(v->z, 2 - 2.0f);
  }
}

// The step scales the height as well as the spacing. Point (2, 1) with step 0.5 lands at x = 10 +
// 1 - 0.5 = 10.5, y = 20 + 2 = 22 and z = 30 + 0.5 - 0.5 = 30.
TEST(ColorPlane, HeightIsScaledByStepAndOriginMoves) {
  TD3DColorPlane p(3, 3);
  p.Fill({10, 20, 30}, true, 0.5f, [](int32_t, int32_t, float& h) {
    h = 4.0f;
    return 0u;
  });
  const ColorVertex& v = *Copy(p, 2, 1, false);
  EXPECT_FLOAT_EQ(v.x, 10 + 2 * 0.5f - 0.5f);
  EXPECT_FLOAT_EQ(v.y, 20 + 4 * 0.5f);
  EXPECT_FLOAT_EQ(v.z, 30 + 1 * 0.5f - 0.5f);

  // With false the plane stands upright: the scaled height 4 * 0.5 = 2 goes to z, and y is 0
  // because row 1 is the middle one of three.
  p.Fill({0, 0, 0}, false, 0.5f, [](int32_t, int32_t, float& h) {
    h = 4.0f;
    return 0u;
  });
  EXPECT_FLOAT_EQ(Copy(p, 2, 1, false)->y, 0.0f);
  EXPECT_FLOAT_EQ(Copy(p, 2, 1, false)->z, 2.0f);
}

TEST(ColorPlane, RaisedPointHasOneNormalInBothCopies) {
  TD3DColorPlane p(5, 5);
  p.Fill({0, 0, 0}, true, 1.0f, [](int32_t c, int32_t r, float& h) {
    h = (c == 2 && r == 2) ? 1.0f : 0.0f;
    return 0xFF808080u;
  });
  // Only rows 1 to 3 lie between two strips and have both copies; rows 0 and 4 have one each.
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c < 5; ++c) {
      const ColorVertex& a = *Copy(p, c, r, false);
      const ColorVertex& b = *Copy(p, c, r, true);
      // Exact equality is wanted here, as the two copies must hold the same joined normal. A tiny
      // difference would already mean that they were worked out apart.
      EXPECT_EQ(a.nx, b.nx);
      EXPECT_EQ(a.ny, b.ny);
      EXPECT_EQ(a.nz, b.nz);
      EXPECT_NEAR(std::sqrt(a.nx * a.nx + a.ny * a.ny + a.nz * a.nz), 1.0f, 1e-5f);
    }
  // The peak's own normal still points up; its neighbours lean away from it.
  EXPECT_NEAR(Copy(p, 2, 2, false)->ny, 1.0f, 0.2f);
  EXPECT_LT(Copy(p, 1, 2, false)->nx, -0.1f);
  EXPECT_GT(Copy(p, 3, 2, false)->nx, 0.1f);
  EXPECT_LT(Copy(p, 2, 1, false)->nz, -0.1f);
  EXPECT_GT(Copy(p, 2, 3, false)->nz, 0.1f);
}

}  // namespace
}  // namespace zorvane

namespace zorvane {
namespace {

// The normals as the plain walk over the strips' triangles computes them,
// followed by the joining of the strips.
std::vector<ColorVertex> WalkedNormals(const TD3DColorPlane& p, std::vector<ColorVertex> v) {
  const int stride = 2 * p.Width;
  // A strip of stride vertices has stride - 2 triangles. Odd ones wind the other way, which the
  // first flag tells TriangleNormal; the second is set for all but the first triangle of a strip.
  // All strips must be walked before the joining below, which reads their finished normals.
  for (int s = 0; s < p.Height - 1; ++s)
    for (int i = 0; i <= stride - 3; ++i)
      TriangleNormal(&v[s * stride], i, (i & 1) != 0, i != 0);
  for (int r = 1; r <= p.Height - 2; ++r)
    for (int c = 0; c < p.Width; ++c) {
      // a is the point's copy in its own strip and b the one in strip r - 1. The sum is built in b
      // and then copied back to a, so both end up equal.
      ColorVertex& a = v[2 * c + stride * r];
      ColorVertex& b = v[2 * c + stride * r - stride + 1];
      AddNormal(b, MakeVector(a.nx, a.ny, a.nz));
      a.nx = b.nx;
      a.ny = b.ny;
      a.nz = b.nz;
    }
  return v;
}

TEST(ColorPlane, NormalsEqualTheTriangleWalkBitForBit) {
  // The fixed seed gives the same heights on each run, so a mismatch can be repeated.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> height(0.0f, 9.0f);
  // The 2 by 2 plane has a single strip and so nothing to join, while 3 by 7 has unequal sides.
  for (auto [w, h] : {std::pair{64, 64}, std::pair{2, 2}, std::pair{3, 7}, std::pair{24, 24}}) {
    TD3DColorPlane p(w, h);
    std::vector<float> heights(static_cast<size_t>(w * h));
    for (float& x : heights)
      x = height(rng);
    // Every fourth point flat, so sums of opposite normals and ties occur too.
    for (size_t i = 0; i < heights.size(); i += 4)
      heights[i] = 0.0f;
    const auto cell = [&](int32_t c, int32_t r, float& out) {
      out = heights[static_cast<size_t>(r * w + c)];
      return 0u;
    };
    const std::vector<ColorVertex> before = p.Vertices;
    p.Fill({0, 0, 0}, true, 1.0f, cell);
    // The walk takes the vertices that Fill left, so both ways work from the same positions. It
    // gets its own copy, and p keeps the normals to compare.
    const std::vector<ColorVertex> walked = WalkedNormals(p, p.Vertices);
    for (size_t i = 0; i < walked.size(); ++i) {
      ASSERT_EQ(p.Vertices[i].nx, walked[i].nx) << w << "x" << h << " vertex " << i;
      ASSERT_EQ(p.Vertices[i].ny, walked[i].ny) << w << "x" << h << " vertex " << i;
      ASSERT_EQ(p.Vertices[i].nz, walked[i].nz) << w << "x" << h << " vertex " << i;
    }
  }
}

TEST(ColorPlane, ZeroStepLeavesTriangleNormalsAsTheyWere) {
  // With step 0 every triangle has no area: the normals keep the previous
  // fill's values, then the strips are joined as always.
  TD3DColorPlane p(6, 4);
  // The heights are uneven, for example 2 at (2, 1) and 1 at (2, 2), so the normals tilt and a
  // reset to a fixed direction would be noticed.
  p.Fill({0, 0, 0}, true, 1.0f, [](int32_t c, int32_t r, float& h) {
    h = static_cast<float>(c * r % 3);
    return 0u;
  });
  // Must be copied before the second Fill, which joins the strips again and so changes the
  // normals.
  std::vector<ColorVertex> expected = p.Vertices;
  p.Fill({0, 0, 0}, true, 0.0f, PlaneCallback());
  // With origin and step both 0 each point falls on the origin. The copy is collapsed the same
  // way, so that the walk meets the same triangles without area.
  for (ColorVertex& v : expected)
    v.x = v.y = v.z = 0.0f;
  expected = WalkedNormals(p, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(p.Vertices[i].nx, expected[i].nx) << i;
    ASSERT_EQ(p.Vertices[i].ny, expected[i].ny) << i;
    ASSERT_EQ(p.Vertices[i].nz, expected[i].nz) << i;
  }
}

TEST(ColorPlane, TheVersionChangesWithEveryFillThatChangesAPointAndIsNoOtherPlanes) {
  TD3DColorPlane a(4, 3), b(4, 3);
  EXPECT_NE(a.Version(), b.Version());  // both grey and flat, yet not the same plane
  // Captured by reference, so the loop below can change the height while the callback stays the
  // same.
  float top = 1.0f;
  auto cell = [&](int32_t c, int32_t r, float& h) {
    h = c == 2 && r == 1 ? top : 0.0f;
    return 0xFF102030u;
  };
  a.Fill({0, 0, 0}, true, 1.0f, cell);
  const uint64_t filled = a.Version();
  EXPECT_NE(filled, b.Version());
  a.Fill({0, 0, 0}, true, 1.0f, cell);
  EXPECT_EQ(a.Version(), filled);  // the same points again

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes add up: top is still 2 when the specular colour is set, so in the second round the
  // specular colour alone differs from the fill before.
  for (const Change& change : std::vector<Change>{
           {"a height", [&] { top = 2.0f; }},
           {"the specular colour", [&] { a.SpecularColor = 0xFF141414u; }},
       }) {
    SCOPED_TRACE(change.what);
    const uint64_t before = a.Version();
    change.apply();
    a.Fill({0, 0, 0}, true, 1.0f, cell);
    EXPECT_NE(a.Version(), before);
  }
  const uint64_t last = a.Version();
  a.Fill({0, 0, 0}, true, 1.0f, [](int32_t, int32_t, float& h) {
    h = 0.0f;
    return 0xFF102031u;  // one step of blue
  });
  EXPECT_NE(a.Version(), last);
}

}  // namespace
}  // namespace zorvane

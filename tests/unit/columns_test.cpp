// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Columns.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace zorvane {
namespace {

// Position, normal and texture coordinates, in the order in which Table writes its rows. The rows
// are filled by position, so moving a field here would shift the values without a compile error.
struct Expected {
  float x, y, z, nx, ny, nz, tu, tv;
};

// The table of the 16 vertices for a column at (x, z) with half width h and
// height H, written out by face.
std::array<Expected, 16> Table(float x, float z, float h, float H) {
  // The edges of the column: left, right, near and far. The rows form four faces of four vertices,
  // near side, top, right and left, with neither a bottom nor a far side. A corner comes back in
  // each face it touches because the normal differs.
  const float l = x - h, r = x + h, n = z - h, f = z + h;
  return {{
      {l, H, n, 0, 0, -1, 0, 0},
      {r, H, n, 0, 0, -1, 1, 0},
      {l, 0, n, 0, 0, -1, 0, 1},
      {r, 0, n, 0, 0, -1, 1, 1},
      {l, H, f, 0, 1, 0, 0, 0},
      {r, H, f, 0, 1, 0, 1, 0},
      {l, H, n, 0, 1, 0, 0, 1},
      {r, H, n, 0, 1, 0, 1, 1},
      {r, H, n, 1, 0, 0, 0, 0},
      {r, H, f, 1, 0, 0, 1, 0},
      {r, 0, n, 1, 0, 0, 0, 1},
      {r, 0, f, 1, 0, 0, 1, 1},
      {l, H, n, -1, 0, 0, 1, 0},
      {l, 0, n, -1, 0, 0, 1, 1},
      {l, H, f, -1, 0, 0, 0, 0},
      {l, 0, f, -1, 0, 0, 0, 1},
  }};
}

TEST(BuildColumn, WritesTheFourFacesOfTheTable) {
  struct Case {
    float x, z, width, height;
  };
  // The second case puts the narrowest column, ColumnWidth(30), at a corner of the 24 by 24 grid.
  // The third has height 0: top and bottom coincide, yet the call succeeds and fills all 16
  // entries.
  for (const Case c :
       {Case{0, 0, 0.35f, 2.5f}, Case{-11.5f, 11.5f, 0.021f, 0.1f}, Case{3, -7, 0.7f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " w " << c.width << " h " << c.height);
    std::array<Vertex, kColumnVertexCount + 1> v{};
    v.back().x = 99.0f;  // sentinel after the 16 entries
    ASSERT_EQ(BuildColumn(v.data(), c.x, c.z, c.width, c.height), D3D_OK);
    // Table takes half the width, so 0.35 gives edges 0.175 to each side of the centre.
    const auto want = Table(c.x, c.z, c.width * 0.5f, c.height);
    for (int i = 0; i < kColumnVertexCount; ++i) {
      SCOPED_TRACE(i);
      const Vertex& g = v[static_cast<size_t>(i)];
      const Expected& e = want[static_cast<size_t>(i)];
      EXPECT_FLOAT_EQ(g.x, e.x);
      EXPECT_FLOAT_EQ(g.y, e.y);
      EXPECT_FLOAT_EQ(g.z, e.z);
      // Normals and texture coordinates are plain 0, 1 or -1 and compare exactly; the positions
      // above come from arithmetic and get the tolerance of a few last places.
      EXPECT_EQ(g.nx, e.nx);
      EXPECT_EQ(g.ny, e.ny);
      EXPECT_EQ(g.nz, e.nz);
      EXPECT_EQ(g.tu, e.tu);
      EXPECT_EQ(g.tv, e.tv);
    }
    EXPECT_EQ(v.back().x, 99.0f);
  }
}

TEST(BuildColumn, RefusesWidthsBelowTheSmallestHalfWidth) {
  // 0.0019 has a half width of 0.00095, just under the 0.001 of the width 0.002 that is accepted
  // below.
  for (float width : {0.0019f, 0.0f, -1.0f}) {
    SCOPED_TRACE(width);
    std::array<Vertex, kColumnVertexCount> v;
    // A pattern other than zero, so that even a zero written before the refusal would show in the
    // byte comparison.
    std::memset(v.data(), 0x5A, sizeof v);
    std::array<Vertex, kColumnVertexCount> before = v;
    EXPECT_EQ(BuildColumn(v.data(), 1, 2, width, 3), E_INVALIDARG);
    EXPECT_EQ(std::memcmp(v.data(), before.data(), sizeof v), 0);
  }
  // The smallest width the knob gives always succeeds, as does 0.002 exactly.
  std::array<Vertex, kColumnVertexCount> v{};
  EXPECT_EQ(BuildColumn(v.data(), 0, 0, ColumnWidth(30), 1), D3D_OK);
  EXPECT_EQ(BuildColumn(v.data(), 0, 0, 0.002f, 1), D3D_OK);
  // Both knob values fit 0.0007 per unit: 30 gives 0.021 and 1000 gives 0.7.
  EXPECT_FLOAT_EQ(ColumnWidth(30), 0.021f);
  EXPECT_FLOAT_EQ(ColumnWidth(1000), 0.7f);
}

TEST(ColumnMaterial, ColourBytesOver256AndAmbientAtThreeTenths) {
  struct Case {
    uint32_t cellColour;  // as ColumnCell gives it, 0xAARRGGBB
    float r, g, b;
  };
  // Dividing by 256 means that a full byte gives 255 / 256 and not 1. The last colour has red 4
  // and blue 251, so mixed-up channels cannot pass unnoticed.
  for (const Case c : {Case{0xFF808080u, 0.5f, 0.5f, 0.5f}, Case{0xFFFF0000u, 255.0f / 256, 0, 0},
                       Case{0xFF0400FBu, 4.0f / 256, 0, 251.0f / 256}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cellColour);
    // ColumnMaterial wants red in the low byte, while the cell colour has blue there, hence the
    // swap: 0xFF0400FB goes in as 0xFFFB0004.
    const D3DMATERIAL7 m = ColumnMaterial(SwapRedBlue(c.cellColour));
    EXPECT_FLOAT_EQ(m.diffuse.r, c.r);
    EXPECT_FLOAT_EQ(m.diffuse.g, c.g);
    EXPECT_FLOAT_EQ(m.diffuse.b, c.b);
    // The alpha byte of the colour is 0xFF in each case, but it does not reach the material.
    EXPECT_EQ(m.diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(m.ambient.r, c.r * 0.3f);
    EXPECT_FLOAT_EQ(m.ambient.g, c.g * 0.3f);
    EXPECT_FLOAT_EQ(m.ambient.b, c.b * 0.3f);
    EXPECT_EQ(m.ambient.a, 0.0f);
    for (float e : {m.specular.r, m.specular.g, m.specular.b, m.specular.a, m.emissive.r,
                    m.emissive.g, m.emissive.b, m.emissive.a, m.power})
      EXPECT_EQ(e, 0.0f);
  }
  // Red and blue are equal in this grey, so no swap is needed. Here the ambient 0.5 * 0.3 must be
  // exactly the float 0.15.
  const D3DMATERIAL7 grey = ColumnMaterial(0xFF808080u);
  EXPECT_EQ(grey.ambient.r, 0.15f);
}

std::vector<int32_t> Bands(const BandOrder& o) {
  std::vector<int32_t> out;
  // The last band belongs to the order, so the check comes after the push and a single band still
  // gives one entry. The loop ends only if the steps from first land on last exactly.
  for (int32_t b = o.first;; b += o.step) {
    out.push_back(b);
    if (b == o.last)
      break;
  }
  return out;
}

TEST(ColumnBandOrder, LowBandsFirstOnlyForNegativeTurn) {
  struct Case {
    int32_t turn;
    int32_t bands;
    std::vector<int32_t> order;
  };
  // Turn 0 goes with the positive ones: the bands then run from the highest down to 0.
  const Case cases[] = {
      {-100, 4, {0, 1, 2, 3}}, {-1, 3, {0, 1, 2}}, {-200, 2, {0, 1}},
      {0, 4, {3, 2, 1, 0}},    {1, 3, {2, 1, 0}},  {200, 2, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    EXPECT_EQ(Bands(ColumnBandOrder(c.turn, c.bands)), c.order);
  }
}

TEST(ColumnGrid, StartGridCentresRunFromMinusToPlus11Point5) {
  // The offset is half of the last index, 23 / 2 = 11.5 and 63 / 2 = 31.5, so an even grid has no
  // column at 0.
  EXPECT_EQ(0 - GridCentreOffset(24), -11.5f);
  EXPECT_EQ(23 - GridCentreOffset(24), 11.5f);
  EXPECT_EQ(0 - GridCentreOffset(64), -31.5f);
  EXPECT_EQ(1 - GridCentreOffset(2), 0.5f);
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d/StripIndices.h"

namespace zorvane {
namespace {

std::vector<uint32_t> Indices(int32_t type, uint32_t first, uint32_t count) {
  std::vector<uint32_t> out(ListIndexCount(type, count) + 1, 999u);  // one sentinel
  WriteListIndices(type, first, count, out.data());
  EXPECT_EQ(out.back(), 999u) << "wrote past the count";
  out.pop_back();
  return out;
}

TEST(StripIndices, EachTypeAsItsListStartingAtTheFirstVertex) {
  struct Case {
    int32_t type;
    uint32_t first, count;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {D3DPT_POINTLIST, 10, 4, {10, 11, 12, 13}},
      {D3DPT_LINESTRIP, 10, 4, {10, 11, 11, 12, 12, 13}},
      // Odd triangles swap their last two: (1, 3, 2) is (1, 2, 3) wound like (0, 1, 2).
      {D3DPT_TRIANGLESTRIP, 0, 4, {0, 1, 2, 1, 3, 2}},
      {D3DPT_TRIANGLESTRIP, 20, 6, {20, 21, 22, 21, 23, 22, 22, 23, 24, 23, 25, 24}},
      {D3DPT_TRIANGLESTRIP, 5, 3, {5, 6, 7}},
      // Too few vertices, none at all, an unknown type: nothing.
      {D3DPT_TRIANGLESTRIP, 0, 2, {}},
      {D3DPT_LINESTRIP, 0, 1, {}},
      {D3DPT_POINTLIST, 0, 0, {}},
      {2, 0, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " count " << c.count);
    EXPECT_EQ(Indices(c.type, c.first, c.count), c.want);
  }
}

}  // namespace
}  // namespace zorvane

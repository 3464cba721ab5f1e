// SPDX-License-Identifier: GPL-3.0-or-later
// The device's render-state table: which values each state takes, what is
// stored for them, which states split runs, and the states it does not keep.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d/DeviceState.h"

namespace zorvane {
namespace {

// A taken value must come back unchanged. A refused one must return false and leave the output as
// it was, so a caller can pass the field it already holds.
TEST(RenderStatesTest, EachStateTakesItsValuesAndRefusesTheRest) {
  struct Case {
    D3DRENDERSTATETYPE state;
    std::vector<uint32_t> taken, refused;
  };
  // The refused values sit just outside each range, such as 0 and 4 around 1 to 3. Ambient takes
  // the full 32 bits, so its refused list is empty and that loop does not run.
  const Case cases[] = {
      {D3DRENDERSTATE_ZENABLE, {0, 1}, {2, 0xFFFFFFFFu}},
      {D3DRENDERSTATE_FILLMODE, {1, 2, 3}, {0, 4}},
      {D3DRENDERSTATE_SHADEMODE, {1, 2}, {0, 3}},
      {D3DRENDERSTATE_SRCBLEND, {1, 2, 3, 4}, {0, 5}},
      {D3DRENDERSTATE_DESTBLEND, {1, 2, 3, 4}, {0, 5}},
      {D3DRENDERSTATE_CULLMODE, {1, 2, 3}, {0, 4}},
      {D3DRENDERSTATE_AMBIENT, {0, 0x00404040u, 0xFFFFFFFFu}, {}},
      {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, {0, 1, 2}, {3}},
      {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, {0, 1, 2}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const RenderStateRow* row = FindRenderState(c.state);
    ASSERT_NE(row, nullptr);
    for (uint32_t v : c.taken) {
      // 12345 appears in no case, so reading v back proves that the call wrote it.
      uint32_t stored = 12345;
      EXPECT_TRUE(StoredRenderState(*row, v, stored)) << v;
      EXPECT_EQ(stored, v);
    }
    for (uint32_t v : c.refused) {
      uint32_t stored = 12345;
      EXPECT_FALSE(StoredRenderState(*row, v, stored)) << v;
      EXPECT_EQ(stored, 12345u) << "left alone";
    }
  }
}

// Zero stays 0 and any other value becomes 1, so 7 is taken and stored as 1, where ZENABLE above
// refuses 2.
TEST(RenderStatesTest, SwitchesStoreAnyValueAsZeroOrOne) {
  for (D3DRENDERSTATETYPE state : {D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_LIGHTING}) {
    const RenderStateRow* row = FindRenderState(state);
    ASSERT_NE(row, nullptr);
    for (auto [value, expected] : {std::pair{0u, 0u}, {1u, 1u}, {7u, 1u}, {0xFFFFFFFFu, 1u}}) {
      uint32_t stored = 12345;
      EXPECT_TRUE(StoredRenderState(*row, value, stored));
      EXPECT_EQ(stored, expected) << state << " " << value;
    }
  }
}

// Checks the row's perRun flag against Pipeline's equality: a state that splits runs must make two
// pipelines differ, and a material source must not.
TEST(RenderStatesTest, OnlyTheMaterialSourcesLeaveRunsWhole) {
  Pipeline a{}, b{};
  for (auto [state, perRun] : {std::pair{D3DRENDERSTATE_ZENABLE, true},
                               {D3DRENDERSTATE_FILLMODE, true},
                               {D3DRENDERSTATE_SHADEMODE, true},
                               {D3DRENDERSTATE_SRCBLEND, true},
                               {D3DRENDERSTATE_DESTBLEND, true},
                               {D3DRENDERSTATE_CULLMODE, true},
                               {D3DRENDERSTATE_ALPHABLENDENABLE, true},
                               {D3DRENDERSTATE_LIGHTING, true},
                               {D3DRENDERSTATE_AMBIENT, true},
                               {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, false},
                               {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, false}}) {
    SCOPED_TRACE(state);
    const RenderStateRow* row = FindRenderState(state);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->perRun, perRun);
    // Starting again from a leaves one changed field per pass; otherwise an earlier difference
    // would hide what this state does.
    b = a;
    // The row's field is a pointer to member, so the table itself picks which stored state
    // changes. The new value need not be one the state takes, as only equality is tested.
    b.states.*row->field += 1;
    EXPECT_EQ(a == b, !perRun);
  }
}

// A null row is how the lookup reports an unkept state, so callers must test it before use.
TEST(RenderStatesTest, StatesTheDeviceDoesNotKeepHaveNoRow) {
  for (int32_t state : {0, 1, 6, 10, 23, 28, 138, 146, 148})
    EXPECT_EQ(FindRenderState(static_cast<D3DRENDERSTATETYPE>(state)), nullptr) << state;
}

}  // namespace
}  // namespace zorvane

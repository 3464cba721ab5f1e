// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 3D device's state and its checks: the render states it keeps, as one
// table of state, field and allowed values (a new state is one row), the
// pipeline state every run of draws carries, and the light the device
// accepts.
//
// Plain data and pure functions; any thread.

#include <cstdint>

#include "platform/d3d/D3DRecords.h"
#include "platform/d3d/D3DTypes.h"

namespace zorvane {

// The value of every render state the device keeps, each at its default.
struct RenderStates {
  uint32_t zEnable = D3DZB_TRUE, fillMode = D3DFILL_SOLID, shadeMode = D3DSHADE_GOURAUD;
  uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, cullMode = D3DCULL_CCW;
  uint32_t alphaBlend = 0, lighting = 1, ambient = 0;
  uint32_t diffuseSource = D3DMCS_COLOR1, ambientSource = D3DMCS_MATERIAL;
};

// One render state: where it is kept and which values it takes.
struct RenderStateRow {
  enum Values {
    kRange,  // low .. high, stored as given
    kFlag,   // any value, stored as 0 or 1
  };
  D3DRENDERSTATETYPE state;
  uint32_t RenderStates::*field;
  Values values;
  uint32_t low, high;
  // Part of each run's pipeline; otherwise resolved per vertex as it is
  // recorded, so a change does not split runs.
  bool perRun;
};

// The row of `state`; nullptr for a state the device does not keep.
const RenderStateRow* FindRenderState(D3DRENDERSTATETYPE state);

// The value stored for `value`; false for a value the state does not take.
bool StoredRenderState(const RenderStateRow& row, uint32_t value, uint32_t& stored);

// The render state and transform of everything drawn in one run.
struct Pipeline {
  Matrix4 world, projection;
  D3DVIEWPORT7 viewport;
  D3DLIGHT7 light;
  bool lightSet = false, lightEnabled = false;
  D3DCOLORVALUE emissive{};
  RenderStates states;
  // Compares what GL draws with: the per-run states, not the material sources.
  bool operator==(const Pipeline&) const;
};

// A point light with a finite, non-negative range and non-negative
// attenuation that is not zero in all three terms: the one kind the program
// uses.
bool ValidLight(const D3DLIGHT7& light);

// 0xAARRGGBB -> r, g, b (and a when `channels` is 4) in 0 .. 1.
void UnpackColour(uint32_t packed, float* out, int channels);

}  // namespace zorvane

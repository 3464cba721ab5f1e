// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/DeviceState.h"

#include <array>
#include <cmath>
#include <cstring>

namespace zorvane {

namespace {

using Row = RenderStateRow;

// Checks render state values, compares pipelines, vets lights and unpacks colours. The table
// drives the first two: FindRenderState picks the row for a code, StoredRenderState checks a value
// against that row, and the Pipeline comparison walks the same rows. The two material source rows
// are not per run, since their effect is already in the recorded vertex colours.
constexpr Row kRenderStates[] = {
    {D3DRENDERSTATE_ZENABLE, &RenderStates::zEnable, Row::kRange, D3DZB_FALSE, D3DZB_TRUE, true},
    {D3DRENDERSTATE_FILLMODE, &RenderStates::fillMode, Row::kRange, D3DFILL_POINT, D3DFILL_SOLID,
     true},
    {D3DRENDERSTATE_SHADEMODE, &RenderStates::shadeMode, Row::kRange, D3DSHADE_FLAT,
     D3DSHADE_GOURAUD, true},
    {D3DRENDERSTATE_SRCBLEND, &RenderStates::srcBlend, Row::kRange, D3DBLEND_ZERO,
     D3DBLEND_INVSRCCOLOR, true},
    {D3DRENDERSTATE_DESTBLEND, &RenderStates::destBlend, Row::kRange, D3DBLEND_ZERO,
     D3DBLEND_INVSRCCOLOR, true},
    {D3DRENDERSTATE_CULLMODE, &RenderStates::cullMode, Row::kRange, D3DCULL_NONE, D3DCULL_CCW,
     true},
    {D3DRENDERSTATE_ALPHABLENDENABLE, &RenderStates::alphaBlend, Row::kFlag, 0, 1, true},
    {D3DRENDERSTATE_LIGHTING, &RenderStates::lighting, Row::kFlag, 0, 1, true},
    {D3DRENDERSTATE_AMBIENT, &RenderStates::ambient, Row::kRange, 0, UINT32_MAX, true},
    {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, &RenderStates::diffuseSource, Row::kRange,
     D3DMCS_MATERIAL, D3DMCS_COLOR2, false},
    {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, &RenderStates::ambientSource, Row::kRange,
     D3DMCS_MATERIAL, D3DMCS_COLOR2, false},
};

// Compares bits, not values: 0.0f and -0.0f differ. The structs passed in hold only 4-byte
// members, so no padding bytes take part.
bool Same(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

const RenderStateRow* FindRenderState(D3DRENDERSTATETYPE state) {
  for (const Row& row : kRenderStates)
    if (row.state == state)
      return &row;
  return nullptr;
}

bool StoredRenderState(const RenderStateRow& row, uint32_t value, uint32_t& stored) {
  if (row.values == Row::kFlag) {
    stored = value != 0;
    return true;
  }
  // `stored` stays untouched on refusal. Cull mode, for example, takes 1 .. 3, so 0 is refused.
  if (value < row.low || value > row.high)
    return false;
  stored = value;
  return true;
}

bool Pipeline::operator==(const Pipeline& o) const {
  if (!(Same(&world, &o.world, sizeof world) && Same(&projection, &o.projection, sizeof world) &&
        Same(&viewport, &o.viewport, sizeof viewport) && Same(&light, &o.light, sizeof light) &&
        lightSet == o.lightSet && lightEnabled == o.lightEnabled &&
        Same(&emissive, &o.emissive, sizeof emissive)))
    return false;
  for (const Row& row : kRenderStates)
    if (row.perRun && states.*row.field != o.states.*row.field)
      return false;
  return true;
}

bool ValidLight(const D3DLIGHT7& l) {
  if (l.type != D3DLIGHT_POINT)
    return false;  // the one kind the program uses
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(l.range >= 0.0f) || !std::isfinite(l.range))
    return false;
  // A NaN term slips past these tests but makes the sum below NaN, which is not above zero, so the
  // light is still refused.
  if (l.attenuation0 < 0.0f || l.attenuation1 < 0.0f || l.attenuation2 < 0.0f)
    return false;
  return l.attenuation0 + l.attenuation1 + l.attenuation2 > 0.0f;
}

void UnpackColour(uint32_t packed, float* out, int channels) {
  // Each channel's c / 255, looked up: a new row converts thousands of
  // vertex colours, and a division each costs more than the rest.
  static const std::array<float, 256> kUnit = [] {
    std::array<float, 256> unit{};
    for (uint32_t c = 0; c < unit.size(); ++c)
      unit[c] = static_cast<float>(c) / 255.0f;
    return unit;
  }();
  // 0xFF336699 gives 51, 102 and 153 over 255, so 0.2, 0.4 and 0.6, with alpha 1. `out` needs a
  // fourth element only for four channels.
  out[0] = kUnit[(packed >> 16) & 0xFFu];
  out[1] = kUnit[(packed >> 8) & 0xFFu];
  out[2] = kUnit[packed & 0xFFu];
  if (channels == 4)
    out[3] = kUnit[packed >> 24];
}

}  // namespace zorvane

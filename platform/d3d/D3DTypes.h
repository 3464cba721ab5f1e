// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The value types, codes and render states of the 3D device that the scene
// code passes: colours, material, light, viewport, clear flags and the render
// state table. Plain data, no device; any thread.

#include <cstdint>

#include "platform/d3d/PrimitiveTypes.h"

namespace zorvane {

using HRESULT = int32_t;
inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// A call the device cannot carry out now (no context, bad light, ...).
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DVECTOR {
  float x, y, z;
};

struct D3DMATERIAL7 {
  D3DCOLORVALUE diffuse, ambient, specular, emissive;
  float power;
};

inline constexpr int32_t D3DLIGHT_POINT = 1;
inline constexpr int32_t D3DLIGHT_SPOT = 2;
inline constexpr int32_t D3DLIGHT_DIRECTIONAL = 3;

struct D3DLIGHT7 {
  int32_t type;
  D3DCOLORVALUE diffuse, specular, ambient;
  D3DVECTOR position, direction;
  float range, falloff;
  float attenuation0, attenuation1, attenuation2;
  float theta, phi;
};

struct D3DVIEWPORT7 {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

struct D3DRECT {
  int32_t x1, y1, x2, y2;
};

inline constexpr uint32_t D3DCLEAR_TARGET = 1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 4;

// Vertex formats.
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
inline constexpr uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
inline constexpr uint32_t D3DFVF_COLORVERTEX =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

inline constexpr int32_t D3DTRANSFORMSTATE_WORLD = 1;
inline constexpr int32_t D3DTRANSFORMSTATE_VIEW = 2;
inline constexpr int32_t D3DTRANSFORMSTATE_PROJECTION = 3;

// Render states the device knows, with the values each takes.
enum D3DRENDERSTATETYPE : int32_t {
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_LIGHTING = 137,
  D3DRENDERSTATE_AMBIENT = 139,
  D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
  D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
};

inline constexpr uint32_t D3DZB_FALSE = 0;
inline constexpr uint32_t D3DZB_TRUE = 1;
inline constexpr uint32_t D3DFILL_POINT = 1;
inline constexpr uint32_t D3DFILL_WIREFRAME = 2;
inline constexpr uint32_t D3DFILL_SOLID = 3;
inline constexpr uint32_t D3DSHADE_FLAT = 1;
inline constexpr uint32_t D3DSHADE_GOURAUD = 2;
inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;
inline constexpr uint32_t D3DMCS_MATERIAL = 0;
inline constexpr uint32_t D3DMCS_COLOR1 = 1;
inline constexpr uint32_t D3DMCS_COLOR2 = 2;

}  // namespace zorvane

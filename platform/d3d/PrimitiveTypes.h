// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Primitive-type codes of the 3D device, as stored per history row and passed
// to DrawPrimitive.

#include <cstdint>

namespace zorvane {

inline constexpr int32_t D3DPT_POINTLIST = 1;
inline constexpr int32_t D3DPT_LINESTRIP = 3;
inline constexpr int32_t D3DPT_TRIANGLESTRIP = 5;

}  // namespace zorvane

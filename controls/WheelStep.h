// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wheel arithmetic shared by the knob and the wheel track bar: one notch
// (a delta of 120) moves the value by WheelSens thousandths of the range.
// High-resolution wheels send smaller deltas; each call rounds on its own, so
// a small movement can give a step of 0.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>

namespace zorvane {

inline constexpr int32_t kMaxWheelSens = 1000;
inline constexpr int32_t kWheelDeltaPerNotch = 120;

// WheelSens as stored: below 0 gives 0, above 1000 gives 1000.
int32_t ClampWheelSens(int32_t sens);

// round(rangeWidth / 1000 * (wheelDelta * sign / 120 * wheelSens)), halves to
// even; saturates instead of overflowing for extreme deltas.
int32_t WheelStepAmount(int64_t rangeWidth, int32_t wheelDelta, int32_t sign, int32_t wheelSens);

// The track bar's new position after one wheel movement, clamped to
// min..max, or empty when the wheel is off (min >= max or WheelSens 0).
// Its sign is the opposite of the knob's: a positive delta lowers the
// position unless wheelRevers.
std::optional<int32_t> TrackBarWheelPosition(int32_t min, int32_t max, int32_t position,
                                             int32_t wheelSens, bool wheelRevers,
                                             int32_t wheelDelta);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/WheelStep.h"

#include <algorithm>

#include "base/Rounding.h"

namespace zorvane {

// Turns wheel deltas into steps proportional to a control's range. TrackBarWheelPosition picks the
// direction, gets the step from WheelStepAmount and adds it in 64 bits, since position plus a
// saturated step can exceed int32_t before the clamp.
int32_t ClampWheelSens(int32_t sens) {
  return std::clamp(sens, 0, kMaxWheelSens);
}

int32_t WheelStepAmount(int64_t rangeWidth, int32_t wheelDelta, int32_t sign, int32_t wheelSens) {
  const double perThousand = static_cast<double>(rangeWidth) / 1000.0;
  // Range 200, delta 120, sign -1 and sensitivity 50 give 0.2 * -50 = -10.
  const double share = static_cast<double>(wheelDelta) * sign / kWheelDeltaPerNotch * wheelSens;
  return RoundHalfEvenSaturated(perThousand * share);
}

std::optional<int32_t> TrackBarWheelPosition(int32_t min, int32_t max, int32_t position,
                                             int32_t wheelSens, bool wheelRevers,
                                             int32_t wheelDelta) {
  if (min >= max || wheelSens == 0)
    return std::nullopt;
  const int32_t sign = wheelRevers ? 1 : -1;
  const int64_t width = static_cast<int64_t>(max) - min;
  const int64_t p =
      static_cast<int64_t>(position) + WheelStepAmount(width, wheelDelta, sign, wheelSens);
  return static_cast<int32_t>(std::clamp<int64_t>(p, min, max));
}

}  // namespace zorvane

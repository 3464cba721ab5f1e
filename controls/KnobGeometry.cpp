// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/KnobGeometry.h"

#include <cmath>

#include "base/Rounding.h"

namespace zorvane {

KnobGeometry KnobGeometryFor(int32_t diameter) {
  KnobGeometry g;
  g.Diameter = diameter;
  const int32_t half = diameter / 2;
  // For 85, half is 42 and 33.6 rounds to 34.
  g.DotRadius = RoundHalfEven(half * (diameter > 60 ? 0.8 : 0.65));
  g.CenterX = half;
  g.CenterY = half;
  return g;
}

KnobPoint KnobDotCentre(const KnobGeometry& geometry, float angle) {
  const double a = angle;
  // Screen y grows downwards: centre 42, radius 34 and angle 0.393 give (42 - 13, 42 + 31) = (29,
  // 73), at the lower left.
  return {geometry.CenterX - RoundHalfEven(std::sin(a) * geometry.DotRadius),
          geometry.CenterY + RoundHalfEven(std::cos(a) * geometry.DotRadius)};
}

}  // namespace zorvane

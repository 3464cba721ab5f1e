// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Real-to-integer conversion as the whole program uses it: to the nearest
// integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14, -2.5 -> -2).
// Independent of the floating-point environment's rounding mode.
//
// Pure function; any thread.

#include <cmath>
#include <cstdint>

namespace zorvane {

inline double RoundHalfEvenReal(double x) {
  const double lower = std::floor(x);
  const double fraction = x - lower;
  if (fraction > 0.5)
    return lower + 1.0;
  if (fraction < 0.5)
    return lower;
  // Exactly half way: take the even one of the two neighbours.
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// The caller keeps x within the range of a signed 32-bit integer.
inline int32_t RoundHalfEven(double x) {
  return static_cast<int32_t>(RoundHalfEvenReal(x));
}

// The same rounding for a value that may lie outside the signed 32-bit range
// (a wheel delta or a range at the extremes): the result saturates at the
// range's ends instead of overflowing.
inline int32_t RoundHalfEvenSaturated(double x) {
  const double r = RoundHalfEvenReal(x);
  if (!(r > static_cast<double>(INT32_MIN)))  // also NaN
    return INT32_MIN;
  if (r >= static_cast<double>(INT32_MAX))
    return INT32_MAX;
  return static_cast<int32_t>(r);
}

}  // namespace zorvane

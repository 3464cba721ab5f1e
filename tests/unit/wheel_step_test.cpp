// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "controls/WheelStep.h"

namespace zorvane {
namespace {

// The expected values fit a step of (max - min) * sens / 1000 per 120 of delta, rounded to
// nearest, then clamped: 199 * 50 / 1000 = 9.95 moves 100 to 90. In the last row, negating the
// minimum int32_t would overflow in 32 bits, yet the result must still be Max.
TEST(TrackBarWheel, StepsAndClamping) {
  struct Case {
    // sens is in thousandths of the range, so 50 is 5% per notch.
    int32_t min, max, position, sens;
    bool revers;
    int32_t delta;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 200, 100, 50, false, 120, 90},  // 9.95 -> 10, away from the user lowers
      {1, 200, 100, 50, false, -120, 110},
      {1, 200, 2, 50, false, 120, 1},       // stops at Min, not -8
      {1, 200, 195, 50, false, -120, 200},  // stops at Max
      {1, 200, 200, 50, false, -120, 200},  // already at the end
      {-20, 20, 0, 50, false, 120, -2},
      {-20, 20, 0, 50, false, -120, 2},
      {1, 200, 100, 50, true, 120, 110},
      {1, 200, 100, 50, false, 10, 99},  // a twelfth of a notch: 0.83
      {1, 200, 100, 50, false, 5, 100},  // 0.41: no step
      {-20, 20, 0, 1000, false, std::numeric_limits<int32_t>::min(), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " from " << c.position << " delta "
                                    << c.delta << (c.revers ? " reversed" : ""));
    // Comparing optionals makes an empty result fail the row without being dereferenced.
    EXPECT_EQ(TrackBarWheelPosition(c.min, c.max, c.position, c.sens, c.revers, c.delta),
              std::optional<int32_t>(c.expected));
  }
}

// Off means no value, unlike a delta too small to step, which returns the unchanged position.
TEST(TrackBarWheel, OffForAnEmptyRangeOrZeroSensitivity) {
  EXPECT_FALSE(TrackBarWheelPosition(5, 5, 5, 50, false, 120).has_value());
  EXPECT_FALSE(TrackBarWheelPosition(1, 200, 100, 0, false, 120).has_value());
}

TEST(WheelSens, ClampedToZeroThroughThousand) {
  EXPECT_EQ(ClampWheelSens(2000), 1000);
  // The upper bound is inclusive; at 1000 one notch spans the whole range.
  EXPECT_EQ(ClampWheelSens(1000), 1000);
  EXPECT_EQ(ClampWheelSens(-3), 0);
  EXPECT_EQ(ClampWheelSens(50), 50);
}

}  // namespace
}  // namespace zorvane

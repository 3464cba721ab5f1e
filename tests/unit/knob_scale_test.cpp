// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "controls/KnobGeometry.h"
#include "controls/KnobScale.h"

namespace zorvane {
namespace {

// Checks the knob's value model and its drawing geometry: how pointing, the wheel and the setters
// change value, bounds and pointer angle, and which KnobChange each reports. This helper builds
// the starting scale for most tests and needs lo < hi with the value between them. Angles run
// clockwise from straight down, from 0.393 at the lower bound to 5.89 at the upper, leaving a gap
// at the bottom. Tables of cases then apply one operation to a fresh scale, and the last tests
// turn an angle into the dot's pixel position.
KnobScale MakeScale(int32_t lo, int32_t hi, int32_t value) {
  KnobScale s;
  // Bounds before the value, as window descriptions apply them.
  if (lo >= s.HorniMez()) {
    // hi is above lo and so above the default lower bound too; neither call crosses the other
    // bound, and the width-keeping shift stays out of play.
    s.SetHorniMez(hi);
    s.SetDolniMez(lo);
  } else {
    s.SetDolniMez(lo);
    s.SetHorniMez(hi);
  }
  // The setter clamps to the current range, so a value of 300 given before the bounds would end up
  // at the default upper bound of 100.
  s.SetValue(value);
  EXPECT_EQ(s.DolniMez(), lo);
  EXPECT_EQ(s.HorniMez(), hi);
  EXPECT_EQ(s.Value(), value);
  return s;
}

void ExpectInvariants(const KnobScale& s) {
  EXPECT_LT(s.DolniMez(), s.HorniMez());
  EXPECT_GE(s.Value(), s.DolniMez());
  EXPECT_LE(s.Value(), s.HorniMez());
  // Subtracted as doubles, because a range such as -2000000000..2000000000 is wider than an
  // int32_t can hold.
  const double width = static_cast<double>(s.HorniMez()) - s.DolniMez();
  EXPECT_FLOAT_EQ(s.AnglePerUnit(), static_cast<float>((5.89 - 0.393) / width));
}

TEST(KnobScale, NewKnobDefaults) {
  const KnobScale s;
  EXPECT_EQ(s.DolniMez(), 0);
  EXPECT_EQ(s.HorniMez(), 100);
  EXPECT_EQ(s.Value(), 0);
  EXPECT_EQ(s.WheelSens(), 50);
  EXPECT_FALSE(s.WheelRevers());
  EXPECT_FLOAT_EQ(s.StartAngle(), 0.393f);
  EXPECT_FLOAT_EQ(s.EndAngle(), 5.89f);
  // The value equals the lower bound, so the pointer rests at the start angle.
  EXPECT_FLOAT_EQ(s.Angle(), 0.393f);
  ExpectInvariants(s);
}

// Pointing on a 26-pixel knob turning about (13, 13) with the range -200..200.
// The pointer then shows the value's angle, within half a unit of the mouse's.
TEST(KnobScale, PointingGivesTheDirectionsValue) {
  struct Case {
    const char* where;
    int32_t x, y;
    int32_t value;
    double mouseAngle;
  };
  constexpr double kPi = std::numbers::pi;
  const Case cases[] = {
      {"straight above", 13, 0, 0, kPi},
      {"on the centre", 13, 13, 0, kPi},
      {"just left of straight down", 12, 25, -200, 0.393},  // in the gap: the start
      {"straight down", 13, 25, -200, 0.393},
      {"just right of straight down", 14, 25, 200, 5.89},  // in the gap: the end
      {"level, left", 0, 13, -114, kPi / 2},               // 85.70 units from the start
      {"level, right", 26, 13, 114, 3 * kPi / 2},          // 314.31 units
      {"far outside, upper left", -500, -500, -57, 3 * kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // None of the cases expects 50, so each one is a real change and must report kValue.
    KnobScale s = MakeScale(-200, 200, 50);
    EXPECT_EQ(s.PointAt(c.x, c.y, 13, 13), KnobChange::kValue);
    EXPECT_EQ(s.Value(), c.value);
    EXPECT_FLOAT_EQ(s.Angle(), s.ValueToAngle());
    // The pointer snaps to a whole unit of about 0.01374 radians. Level left is 85.70 units from
    // the start, rounds to 86 and gives -200 + 86 = -114.
    EXPECT_NEAR(s.Angle(), c.mouseAngle, s.AnglePerUnit() / 2);
  }
}

TEST(KnobScale, PointingAtTheSameValueKeepsTheMouseAngle) {
  // With the range 0..1, the left (pi/2) is only 0.21 of the way: value 0.
  KnobScale s = MakeScale(0, 1, 0);
  // kNone speaks of the value here: the pointer still moves from 0.393 to about 1.571, so a caller
  // cannot read it as an unchanged angle.
  EXPECT_EQ(s.PointAt(0, 13, 13, 13), KnobChange::kNone);
  EXPECT_EQ(s.Value(), 0);
  EXPECT_NEAR(s.Angle(), std::numbers::pi / 2, 1e-4);  // level: dy counts as 0.0001
  // Any later change puts the pointer back on the value's angle.
  EXPECT_EQ(s.SetValue(1), KnobChange::kValue);
  EXPECT_FLOAT_EQ(s.Angle(), 5.89f);
}

TEST(KnobScale, WheelSteps) {
  struct Case {
    int32_t lo, hi, value, sens;
    bool revers;
    int32_t delta;
    int32_t expected;
    KnobChange change;
  };
  // A step is delta / 120 times the range's width times the sensitivity in thousandths. For
  // 50..300 at 50, one notch is 250 * 0.05 = 12.5 and moves by 12; a delta of 4 on 0..100 gives
  // 0.17 and moves nothing.
  const Case cases[] = {
      {50, 300, 100, 50, false, 120, 112, KnobChange::kValue},  // 12.5 -> 12
      {50, 300, 100, 50, false, -120, 88, KnobChange::kValue},
      {30, 1000, 500, 50, false, 120, 548, KnobChange::kValue},  // 48.5 - epsilon
      {-200, 200, 0, 50, false, 120, 20, KnobChange::kValue},
      {-200, 200, 0, 50, false, -120, -20, KnobChange::kValue},
      {-200, 200, 0, 50, true, 120, -20, KnobChange::kValue},
      {0, 1000, 200, 50, false, 120, 250, KnobChange::kValue},
      {50, 300, 100, 50, false, 30, 103, KnobChange::kValue},  // a quarter notch: 3.125
      {0, 100, 50, 50, false, 4, 50, KnobChange::kNone},       // rounds to no step
      {0, 100, 100, 50, false, 120, 100, KnobChange::kValue},  // beyond the bound: events
      {0, 100, 0, 1000, false, 240, 100, KnobChange::kValue},
      {-2000000000, 2000000000, 0, 1000, false, std::numeric_limits<int32_t>::max(), 2000000000,
       KnobChange::kValue},  // saturates instead of overflowing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " from " << c.value << " delta "
                                    << c.delta << (c.revers ? " reversed" : ""));
    KnobScale s = MakeScale(c.lo, c.hi, c.value);
    s.SetWheelSens(c.sens);
    s.SetWheelRevers(c.revers);
    const std::optional<KnobChange> change = s.WheelStep(c.delta);
    // An empty result means the wheel is switched off, which differs from kNone, a wheel that is
    // on but made no step. The assertion must come first, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(*change, c.change);
    EXPECT_EQ(s.Value(), c.expected);
    EXPECT_FLOAT_EQ(s.Angle(), s.ValueToAngle());
  }
}

TEST(KnobScale, WheelSensIsClampedAndZeroSwitchesTheWheelOff) {
  KnobScale s = MakeScale(0, 100, 50);
  s.SetWheelSens(5000);
  EXPECT_EQ(s.WheelSens(), 1000);
  s.SetWheelSens(-3);
  EXPECT_EQ(s.WheelSens(), 0);
  // Zero sensitivity yields an empty result instead of kNone, so the caller can tell that the
  // wheel was not handled.
  EXPECT_FALSE(s.WheelStep(120).has_value());
  EXPECT_EQ(s.Value(), 50);
}

TEST(KnobScale, ValueSetterClampsAndComparesBeforeClamping) {
  KnobScale s = MakeScale(0, 100, 100);
  // 150 differs from the current 100, so a change is reported although clamping leaves the value
  // at 100.
  EXPECT_EQ(s.SetValue(150), KnobChange::kValue);  // still raises the events
  EXPECT_EQ(s.Value(), 100);
  EXPECT_EQ(s.SetValue(100), KnobChange::kNone);
  EXPECT_EQ(s.SetValue(-5), KnobChange::kValue);
  EXPECT_EQ(s.Value(), 0);
  EXPECT_FLOAT_EQ(s.Angle(), 0.393f);
  ExpectInvariants(s);
}

TEST(KnobScale, BoundSettersKeepTheRangesWidth) {
  struct Case {
    const char* what;
    bool lower;
    int32_t v;
    int32_t lo, hi, value;
    KnobChange change;
  };
  // Every case starts from 0..100 at 40. A bound that reaches or crosses the other pushes it along
  // by the width of 100: a lower bound of 150 gives 150..250, and the value is clamped to 150.
  const Case cases[] = {
      {"lower bound past the upper", true, 150, 150, 250, 150, KnobChange::kValue},
      {"lower bound onto the upper", true, 100, 100, 200, 100, KnobChange::kValue},
      {"upper bound below the lower", false, -10, -110, -10, -10, KnobChange::kValue},
      {"upper bound onto the lower", false, 0, -100, 0, 0, KnobChange::kValue},
      {"lower bound past the value", true, 60, 60, 100, 60, KnobChange::kValue},
      {"lower bound short of the value", true, 20, 20, 100, 40, KnobChange::kAngle},
      {"upper bound short of the value", false, 50, 0, 50, 40, KnobChange::kAngle},
      {"upper bound past the value", false, 30, 0, 30, 30, KnobChange::kValue},
      {"the same lower bound", true, 0, 0, 100, 40, KnobChange::kNone},
      {"the same upper bound", false, 100, 0, 100, 40, KnobChange::kNone},
      // At the ends of the integer range the width gives way, never the order.
      {"lower bound at the top", true, std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max() - 1, KnobChange::kValue},
      {"upper bound at the bottom", false, std::numeric_limits<int32_t>::min(),
       std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1,
       std::numeric_limits<int32_t>::min() + 1, KnobChange::kValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobScale s = MakeScale(0, 100, 40);
    const float before = s.Angle();
    const KnobChange change = c.lower ? s.SetDolniMez(c.v) : s.SetHorniMez(c.v);
    EXPECT_EQ(change, c.change);
    EXPECT_EQ(s.DolniMez(), c.lo);
    EXPECT_EQ(s.HorniMez(), c.hi);
    EXPECT_EQ(s.Value(), c.value);
    EXPECT_FLOAT_EQ(s.Angle(), s.ValueToAngle());
    // kAngle means that the value held but its place in the range moved. With the lower bound at
    // 20, 40 lies a quarter of the way along instead of 0.4, so the angle falls from about 2.59 to
    // 1.77.
    if (c.change == KnobChange::kAngle) {
      EXPECT_NE(s.Angle(), before);
    }
    ExpectInvariants(s);
  }
}

TEST(KnobScale, WideRangesDoNotOverflow) {
  KnobScale s = MakeScale(-2000000000, 2000000000, 0);
  ExpectInvariants(s);
  // Zero is the middle of the range, so the pointer stands halfway between the end angles, at
  // about pi.
  EXPECT_NEAR(s.Angle(), (0.393 + 5.89) / 2, 1e-5);
  EXPECT_EQ(s.PointAt(13, 40, 13, 13), KnobChange::kValue);  // straight down: the start
  EXPECT_EQ(s.Value(), -2000000000);
}

TEST(KnobGeometry, SizesFollowTheFaceWidth) {
  const KnobGeometry small = KnobGeometryFor(26);
  EXPECT_EQ(small.CenterX, 13);
  EXPECT_EQ(small.CenterY, 13);
  EXPECT_EQ(small.DotRadius, 8);  // 8.45
  const KnobGeometry large = KnobGeometryFor(85);
  // Half of 85 is 42.5 and the centre drops the fraction, whereas the radius rounds to the nearest
  // pixel.
  EXPECT_EQ(large.CenterX, 42);
  EXPECT_EQ(large.CenterY, 42);
  EXPECT_EQ(large.DotRadius, 34);  // 33.6
}

TEST(KnobGeometry, DotCentreAtTheEndsAndTheTop) {
  struct Case {
    int32_t diameter;
    int32_t value;
    KnobPoint centre;
  };
  // At the top the dot sits one radius above the centre: 13 - 8 = 5 and 42 - 34 = 8. At the start
  // angle of 0.393 the small knob has x = 13 - 8 * 0.383, about 10, and y = 13 + 8 * 0.924, about
  // 20; the end angle mirrors this to x = 16.
  const Case cases[] = {
      {26, -200, {10, 20}}, {26, 0, {13, 5}}, {26, 200, {16, 20}},
      {85, -200, {29, 73}}, {85, 0, {42, 8}}, {85, 200, {55, 73}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.diameter << " at " << c.value);
    const KnobScale s = MakeScale(-200, 200, c.value);
    EXPECT_EQ(KnobDotCentre(KnobGeometryFor(c.diameter), s.Angle()), c.centre);
  }
}

}  // namespace
}  // namespace zorvane

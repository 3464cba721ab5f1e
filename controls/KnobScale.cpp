// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/KnobScale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/Rounding.h"
#include "controls/WheelStep.h"

namespace zorvane {
namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

// ValueToAngle multiplies by anglePerUnit_, so the scale has to be computed first.
KnobScale::KnobScale() {
  UpdateScale();
  angle_ = ValueToAngle();
}

void KnobScale::UpdateScale() {
  // The width is taken in 64 bits: a range such as -2e9..2e9 does not fit 32.
  const double width = static_cast<double>(static_cast<int64_t>(horniMez_) - dolniMez_);
  // The defaults give 5.497 / 100 = 0.05497 radians per unit. The width is not zero because the
  // bound setters keep HorniMez above DolniMez.
  anglePerUnit_ = static_cast<float>(
      (static_cast<double>(endAngle_) - static_cast<double>(startAngle_)) / width);
}

float KnobScale::ValueToAngle() const {
  const double units = static_cast<double>(static_cast<int64_t>(value_) - dolniMez_);
  return static_cast<float>(units * anglePerUnit_ + startAngle_);
}

// Inverse of ValueToAngle, rounded to a whole value: in 0..100, pi gives 2.7486 / 0.05497, about
// 50.
int32_t KnobScale::AngleToValue() const {
  const double units =
      (static_cast<double>(angle_) - static_cast<double>(startAngle_)) / anglePerUnit_;
  return RoundHalfEvenSaturated(units + dolniMez_);
}

float KnobScale::PointToAngle(int32_t x, int32_t y, int32_t centerX, int32_t centerY) const {
  const float dx = static_cast<float>(x - centerX);
  float dy = static_cast<float>(centerY - y);  // positive above the centre
  // A tiny positive dy avoids dividing by zero and sends level points to the last branch: left
  // gives about pi/2, right about 3pi/2.
  if (dy == 0.0f)
    dy = 0.0001f;
  const double slope = std::atan(static_cast<double>(dx) / static_cast<double>(dy));
  double a;
  // atan only covers -pi/2..pi/2, so the branches add the missing half or full turn. With dx and
  // dy both -10 the slope is pi/4 and stays; with dx 10 and dy -10 it is -pi/4 and becomes 7pi/4.
  if (dx <= 0.0f && dy < 0.0f) {
    a = slope;  // below the centre, left or straight down
  } else if (dx > 0.0f && dy < 0.0f) {
    a = slope + 2.0 * std::numbers::pi;  // below the centre, right
  } else {
    a = slope + std::numbers::pi;  // above, level with or on the centre
  }
  const float angle = static_cast<float>(a);
  if (angle < startAngle_)
    return startAngle_;
  if (angle > endAngle_)
    return endAngle_;
  return angle;
}

KnobChange KnobScale::SetValue(int32_t v) {
  if (v == value_)
    return KnobChange::kNone;
  value_ = std::clamp(v, dolniMez_, horniMez_);
  angle_ = ValueToAngle();
  return KnobChange::kValue;
}

KnobChange KnobScale::SetDolniMez(int32_t v) {
  if (v == dolniMez_)
    return KnobChange::kNone;
  if (v >= horniMez_) {
    // Move the range up, keeping its width; at the top of the integer range
    // the width shrinks instead, so that HorniMez stays above DolniMez.
    const int64_t top = static_cast<int64_t>(horniMez_) + (static_cast<int64_t>(v) - dolniMez_);
    horniMez_ = static_cast<int32_t>(std::min(top, kInt32Max));
    v = std::min(v, horniMez_ - 1);
  }
  dolniMez_ = v;
  UpdateScale();
  return FollowBounds();
}

KnobChange KnobScale::SetHorniMez(int32_t v) {
  if (v == horniMez_)
    return KnobChange::kNone;
  // Mirror of SetDolniMez: 0..100 with v = -20 becomes -120..-20, and at the bottom of the integer
  // range the width shrinks instead.
  if (v <= dolniMez_) {
    const int64_t bottom = static_cast<int64_t>(v) - (static_cast<int64_t>(horniMez_) - dolniMez_);
    dolniMez_ = static_cast<int32_t>(std::max(bottom, kInt32Min));
    v = std::max(v, dolniMez_ + 1);
  }
  horniMez_ = v;
  UpdateScale();
  return FollowBounds();
}

// Runs after both bounds and the scale are updated, since SetValue and ValueToAngle read them. A
// Value still in range needs its angle recomputed here, because SetValue would return early for an
// equal value.
KnobChange KnobScale::FollowBounds() {
  if (dolniMez_ > value_)
    return SetValue(dolniMez_);
  if (horniMez_ < value_)
    return SetValue(horniMez_);
  angle_ = ValueToAngle();
  return KnobChange::kAngle;
}

void KnobScale::SetWheelSens(int32_t sens) {
  wheelSens_ = ClampWheelSens(sens);
}

KnobChange KnobScale::PointAt(int32_t x, int32_t y, int32_t centerX, int32_t centerY) {
  // AngleToValue reads angle_, so the angle is stored first. If the value changes, SetValue
  // replaces the mouse's angle with the exact angle of the new value.
  angle_ = PointToAngle(x, y, centerX, centerY);
  return SetValue(AngleToValue());
}

std::optional<KnobChange> KnobScale::WheelStep(int32_t wheelDelta) {
  if (dolniMez_ >= horniMez_ || wheelSens_ == 0)
    return std::nullopt;
  const int32_t sign = wheelRevers_ ? -1 : 1;
  const int64_t width = static_cast<int64_t>(horniMez_) - dolniMez_;
  // The sum is formed in 64 bits and limited to int32 before the cast; SetValue then clamps it to
  // DolniMez..HorniMez.
  const int64_t target =
      static_cast<int64_t>(value_) + WheelStepAmount(width, wheelDelta, sign, wheelSens_);
  return SetValue(static_cast<int32_t>(std::clamp(target, kInt32Min, kInt32Max)));
}

}  // namespace zorvane

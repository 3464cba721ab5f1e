// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arithmetic of the rotary knob: an integer Value inside the inclusive
// range DolniMez..HorniMez, the pointer Angle that shows it, pointing with the
// mouse and wheel steps. No Qt types, so tests reach it without a widget;
// TKnobX owns one and turns what each call reports into repaints and events.
//
// Angles are radians, clockwise on the screen from straight down: 0 down,
// pi/2 left, pi up, 3pi/2 right. The pointer sweeps from kStartAngle (lower
// left) over the top to kEndAngle (lower right): 315 degrees of travel with a
// 45 degree gap centred on the bottom.
//
// Invariants: HorniMez > DolniMez; DolniMez <= Value <= HorniMez;
// AnglePerUnit == (EndAngle - StartAngle) / (HorniMez - DolniMez).
//
// Not thread safe; its knob calls it on the GUI thread only.

#include <cstdint>
#include <optional>

namespace zorvane {

// What a call changed, so the knob knows what to repaint and raise.
enum class KnobChange {
  kNone,   // nothing that shows
  kAngle,  // the pointer moved to the value's new angle: repaint, no events
  kValue,  // the value setter stored a value (possibly the same one after
           // clamping a value beyond a bound): repaint, then the change events
};

class KnobScale {
 public:
  static constexpr float kStartAngle = 0.393f;
  static constexpr float kEndAngle = 5.89f;

  // Range 0..100, Value 0, WheelSens 50, WheelRevers off.
  KnobScale();

  int32_t Value() const { return value_; }
  int32_t DolniMez() const { return dolniMez_; }
  int32_t HorniMez() const { return horniMez_; }
  float Angle() const { return angle_; }
  float StartAngle() const { return startAngle_; }
  float EndAngle() const { return endAngle_; }
  float AnglePerUnit() const { return anglePerUnit_; }
  int32_t WheelSens() const { return wheelSens_; }
  bool WheelRevers() const { return wheelRevers_; }

  // The value setter. A v equal to Value does nothing (kNone); any other v is
  // clamped into the range and stored, the pointer takes its angle (kValue).
  // The comparison is made before clamping, so a v beyond the bound Value
  // already sits on still reports kValue.
  KnobChange SetValue(int32_t v);
  // The bound setters keep HorniMez > DolniMez: a lower bound at or above
  // HorniMez moves the whole range up keeping its width (an upper bound at or
  // below DolniMez moves it down). When Value falls outside, the value setter
  // runs with the new bound (kValue); otherwise only the angle follows
  // (kAngle).
  KnobChange SetDolniMez(int32_t v);
  KnobChange SetHorniMez(int32_t v);

  // Thousandths of the range per wheel notch, clamped to 0..1000; 0 turns the
  // wheel off.
  void SetWheelSens(int32_t sens);
  void SetWheelRevers(bool revers) { wheelRevers_ = revers; }

  float ValueToAngle() const;
  int32_t AngleToValue() const;
  // Direction of the control pixel (x, y) seen from the centre, limited to the
  // sweep: a point in the bottom gap gives the nearer end, a point on the
  // centre gives pi (straight up).
  float PointToAngle(int32_t x, int32_t y, int32_t centerX, int32_t centerY) const;

  // Mouse pointing: the pointer turns to the point's direction, then the value
  // setter runs with the value there. When the value does not change, Angle
  // keeps the mouse's direction (kNone: the next repaint shows it there).
  KnobChange PointAt(int32_t x, int32_t y, int32_t centerX, int32_t centerY);

  // One wheel movement (120 per notch; positive turns away from the user and
  // raises Value unless WheelRevers). Empty when the wheel is off; otherwise
  // the value setter's result for Value + step.
  std::optional<KnobChange> WheelStep(int32_t wheelDelta);

 private:
  void UpdateScale();
  // Step 4 of the bound setters.
  KnobChange FollowBounds();

  int32_t dolniMez_ = 0;
  int32_t horniMez_ = 100;
  int32_t value_ = 0;
  float angle_ = 0.0f;
  float startAngle_ = kStartAngle;
  float endAngle_ = kEndAngle;
  float anglePerUnit_ = 0.0f;
  int32_t wheelSens_ = 50;
  bool wheelRevers_ = false;
};

}  // namespace zorvane

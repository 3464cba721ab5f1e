// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic camera motion: two phases that turn the angle knobs, driven
// by speeds that follow the levels of bands 5 + 6 (tilt) and 10 + 11 (turn) of
// the newest spectrum through a first-order low-pass, with signs that flip at
// random. No device, no GUI; the caller owns the state and the random draws.
// Not thread safe: GUI thread, like the frame loop that runs it.

#include <cstdint>

namespace zorvane {

// The main window's motion members; the state is kept while the motion is
// off and the motion continues from it.
struct AutoMotion {
  float TiltPhase = 0.0f;  // radians, drives the horizontal-axis knob
  float TurnPhase = 0.0f;  // radians, drives the vertical-axis knob
  float TiltSpeed = 0.0f;  // radians per motion frame
  float TurnSpeed = 0.0f;
  float TiltSign = 1.0f;  // +1 or -1: the direction the sound pushes
  float TurnSign = 1.0f;
};

// The knob values one motion frame sets, from the phases before it advances.
struct MotionKnobs {
  int32_t Tilt;  // round(sin(TiltPhase) x 300 + 500): 200 .. 800
  int32_t Turn;  // round(sin(TurnPhase) x 150): -150 .. 150
};

// Numbers of sides of the two dice thrown every motion frame; a 0 flips the
// sign.
inline constexpr int32_t kTiltFlipSides = 30;
inline constexpr int32_t kTurnFlipSides = 40;

// Bands whose newest levels drive the two speeds.
inline constexpr int32_t kTiltBandA = 5, kTiltBandB = 6;
inline constexpr int32_t kTurnBandA = 10, kTurnBandB = 11;

// One motion frame. tiltLevels and turnLevels are the summed newest levels of
// the two band pairs; tiltDraw is uniform in 0 .. kTiltFlipSides - 1 and
// turnDraw in 0 .. kTurnFlipSides - 1.
MotionKnobs StepAutoMotion(AutoMotion& motion, int32_t tiltLevels, int32_t turnLevels,
                           float levelGain, int32_t tiltDraw, int32_t turnDraw);

// phase + speed, then one full turn taken off above 2 pi or added below -2 pi.
float AdvancePhase(float phase, float speed);

}  // namespace zorvane

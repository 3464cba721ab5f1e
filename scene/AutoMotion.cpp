// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/AutoMotion.h"

#include <cmath>
#include <numbers>

#include "base/Rounding.h"

namespace zorvane {

namespace {

// Swings two knob values along sine curves whose phases advance by speeds that chase the incoming
// levels. Each step reads the knobs from the current phases, then advances the phases, then the
// speeds, and flips a direction last, so a flip first affects the next step's target.
constexpr double kFullTurn = 2.0 * std::numbers::pi;
constexpr double kSmoothing = 0.26;

// Closes 26% of the gap per call: from 0 towards 1 it gives 0.26, then 0.4524.
float FollowTarget(float speed, double target) {
  return static_cast<float>(speed + (target - speed) * kSmoothing);
}

}  // namespace

float AdvancePhase(float phase, float speed) {
  double p = static_cast<double>(phase) + speed;
  if (p > kFullTurn)
    p -= kFullTurn;
  else if (p < -kFullTurn)
    p += kFullTurn;
  return static_cast<float>(p);
}

MotionKnobs StepAutoMotion(AutoMotion& m, int32_t tiltLevels, int32_t turnLevels, float levelGain,
                           int32_t tiltDraw, int32_t turnDraw) {
  // Tilt stays within 200 to 800, turn within -150 to 150.
  const MotionKnobs knobs{RoundHalfEven(std::sin(static_cast<double>(m.TiltPhase)) * 300.0 + 500.0),
                          RoundHalfEven(std::sin(static_cast<double>(m.TurnPhase)) * 150.0)};
  m.TiltPhase = AdvancePhase(m.TiltPhase, m.TiltSpeed);
  m.TurnPhase = AdvancePhase(m.TurnPhase, m.TurnSpeed);
  m.TiltSpeed =
      FollowTarget(m.TiltSpeed, static_cast<double>(tiltLevels) * levelGain / 25000.0 * m.TiltSign);
  m.TurnSpeed =
      FollowTarget(m.TurnSpeed, static_cast<double>(turnLevels) * levelGain / 26000.0 * m.TurnSign);
  if (tiltDraw == 0)
    m.TiltSign = -m.TiltSign;
  if (turnDraw == 0)
    m.TurnSign = -m.TurnSign;
  return knobs;
}

}  // namespace zorvane

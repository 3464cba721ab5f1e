// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/MotionStep.h"

namespace zorvane {

// Advances the automatic motion by one step and hands the knob positions it returns to the
// controls, feeding it the newest row's levels in two pairs of bands and two random draws.
void StepMotion(AutoMotion& motion, const SpectrumState& state, SceneControls& controls,
                std::mt19937& random) {
  // Both draws happen on every call, tilt first; as separate statements their order is fixed,
  // which function arguments would not guarantee.
  const int32_t tiltDraw = std::uniform_int_distribution<int32_t>(0, kTiltFlipSides - 1)(random);
  const int32_t turnDraw = std::uniform_int_distribution<int32_t>(0, kTurnFlipSides - 1)(random);
  const MotionKnobs knobs = StepAutoMotion(
      motion, state.Level(kTiltBandA, 0) + state.Level(kTiltBandB, 0),
      state.Level(kTurnBandA, 0) + state.Level(kTurnBandB, 0), state.LevelGain, tiltDraw, turnDraw);
  controls.TiltKnob = knobs.Tilt;
  controls.TurnKnob = knobs.Turn;
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/MotionStep.h"

namespace zorvane {

namespace {

int32_t NewestLevel(int32_t band) {
  return SpectrumHistory[static_cast<size_t>(band * kHistoryRows)];
}

}  // namespace

void StepMotion(AutoMotion& motion, SceneControls& controls, std::mt19937& random) {
  const int32_t tiltDraw = std::uniform_int_distribution<int32_t>(0, kTiltFlipSides - 1)(random);
  const int32_t turnDraw = std::uniform_int_distribution<int32_t>(0, kTurnFlipSides - 1)(random);
  const MotionKnobs knobs = StepAutoMotion(
      motion, NewestLevel(kTiltBandA) + NewestLevel(kTiltBandB),
      NewestLevel(kTurnBandA) + NewestLevel(kTurnBandB), LevelGain, tiltDraw, turnDraw);
  controls.TiltKnob = knobs.Tilt;
  controls.TurnKnob = knobs.Turn;
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "scene/AutoMotion.h"

namespace zorvane {
namespace {

// Checks the automatic motion frame by frame against worked numbers: phases give the knobs, speeds
// move the phases, levels set the targets that the speeds approach, and a draw of zero turns a
// sign. StepAutoMotion changes the AutoMotion it is given, so repeated calls on one object build
// on each other, and tests start from a fresh one. This constant serves as both draws where the
// signs should stay as they are.
constexpr int32_t kNoFlip = 7;

TEST(AutoMotion, FirstFrameFromRestCentresTheKnobs) {
  AutoMotion m;
  const MotionKnobs k = StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip);
  EXPECT_EQ(k.Tilt, 500);
  EXPECT_EQ(k.Turn, 0);
  EXPECT_EQ(m.TiltPhase, 0.0f);
  EXPECT_EQ(m.TiltSpeed, 0.0f);
}

TEST(AutoMotion, KnobsComeFromThePhasesBeforeTheAdvance) {
  AutoMotion m;
  m.TiltPhase = 1.5707963f;  // sin = 1
  m.TurnPhase = -1.5707963f;
  m.TiltSpeed = 0.5f;
  m.TurnSpeed = 0.5f;
  // Tilt is 500 + 300 * sin(phase) and turn 150 * sin(phase). Advancing the phase first would give
  // a tilt of 763 instead of 800.
  const MotionKnobs k = StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip);
  EXPECT_EQ(k.Tilt, 800);
  EXPECT_EQ(k.Turn, -150);
  // The phase moves by the old speed 0.5, not by the 0.37 it decays to in this step.
  EXPECT_FLOAT_EQ(m.TiltPhase, 2.0707963f);
  // sin(pi/6) * 150 + 0 = 75 exactly in decimal but rounds from below 75;
  // halves go to the even neighbour: 0.5 turn phase gives 71.91 -> 72.
  m = AutoMotion{};
  m.TurnPhase = 0.5f;
  EXPECT_EQ(StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip).Turn, 72);
}

TEST(AutoMotion, PhaseWrapsOnceAtAFullTurn) {
  struct Case {
    float phase, speed, want;
  };
  // 6.20 + 0.10 = 6.30 passes a full turn (6.2831853) and leaves 0.0168147, while 6.28 falls just
  // short and stays. Negative sums wrap the same way towards zero.
  for (const Case c :
       {Case{6.20f, 0.10f, 0.0168147f}, Case{-6.25f, -0.05f, -0.0168147f}, Case{6.2f, 0.08f, 6.28f},
        Case{3.0f, 4.0f, 0.7168147f}, Case{-3.0f, -4.0f, -0.7168147f}}) {
    SCOPED_TRACE(testing::Message() << c.phase << " + " << c.speed);
    EXPECT_NEAR(AdvancePhase(c.phase, c.speed), c.want, 2e-6);
  }
  // Only one full turn is taken off, even when the sum lies beyond two.
  EXPECT_NEAR(AdvancePhase(6.0f, 7.0f), 13.0 - 2 * 3.141592653589793, 2e-6);
}

TEST(AutoMotion, SilenceDecaysTheSpeedsBy074PerFrame) {
  AutoMotion m;
  m.TiltSpeed = 0.1f;
  m.TurnSpeed = -0.1f;
  // With no levels the target is 0, and a step closes 0.26 of the gap, which keeps 0.74 of the
  // speed.
  StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip);
  EXPECT_FLOAT_EQ(m.TiltSpeed, 0.074f);
  EXPECT_FLOAT_EQ(m.TurnSpeed, -0.074f);
  StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip);
  EXPECT_FLOAT_EQ(m.TiltSpeed, 0.05476f);
  for (int i = 0; i < 200; ++i)
    StepAutoMotion(m, 0, 0, 1.0f, kNoFlip, kNoFlip);
  EXPECT_LT(std::fabs(m.TiltSpeed), 1e-20f);
}

TEST(AutoMotion, SpeedsTendToTheirLevelTargets) {
  struct Case {
    int32_t tiltLevels, turnLevels;
    float gain, tiltSign, turnSign;
    double tiltTarget, turnTarget;
  };
  // Targets are levels / 25000 for tilt and levels / 26000 for turn, times gain and sign: 5000 /
  // 25000 = 0.2 and 13000 / 26000 * -1 = -0.5.
  for (const Case c : {Case{5000, 5200, 1.0f, 1.0f, 1.0f, 0.2, 0.2},
                       Case{5000, 5200, 2.0f, -1.0f, 1.0f, -0.4, 0.4},
                       Case{2500, 13000, 1.0f, 1.0f, -1.0f, 0.1, -0.5}}) {
    AutoMotion m;
    m.TiltSign = c.tiltSign;
    m.TurnSign = c.turnSign;
    StepAutoMotion(m, c.tiltLevels, c.turnLevels, c.gain, kNoFlip, kNoFlip);
    EXPECT_NEAR(m.TiltSpeed, c.tiltTarget * 0.26, 1e-7);  // first step from 0
    // After 121 steps 0.74^121 of the gap is left, about 1.5e-16, far below the tolerance.
    for (int i = 0; i < 120; ++i)
      StepAutoMotion(m, c.tiltLevels, c.turnLevels, c.gain, kNoFlip, kNoFlip);
    EXPECT_NEAR(m.TiltSpeed, c.tiltTarget, 1e-6);
    EXPECT_NEAR(m.TurnSpeed, c.turnTarget, 1e-6);
  }
}

TEST(AutoMotion, ADrawOfZeroFlipsThatSign) {
  struct Case {
    int32_t tiltDraw, turnDraw;
    float tiltSign, turnSign;
  };
  for (const Case c :
       {Case{0, 1, -1, 1}, Case{1, 0, 1, -1}, Case{0, 0, -1, -1}, Case{29, 39, 1, 1}}) {
    AutoMotion m;
    // A speed other than 0 lets the last check tell the signs apart: the old sign gives 0.2324, a
    // flipped one would give 0.2116.
    m.TiltSpeed = 0.3f;
    StepAutoMotion(m, 1000, 1000, 1.0f, c.tiltDraw, c.turnDraw);
    EXPECT_EQ(m.TiltSign, c.tiltSign);
    EXPECT_EQ(m.TurnSign, c.turnSign);
    // The flip acts from the next frame's target on, not on this frame's.
    EXPECT_FLOAT_EQ(m.TiltSpeed, static_cast<float>(0.3 + (1000.0 / 25000.0 - 0.3) * 0.26));
  }
}

}  // namespace
}  // namespace zorvane

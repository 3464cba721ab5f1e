// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic motion driven by the spectrum: one step after each frame of
// the live picture or of a video.
//
// GUI thread (or a video render's own state and controls).

#include <random>

#include "audio/SpectrumState.h"
#include "scene/AutoMotion.h"
#include "scene/SceneControls.h"

namespace zorvane {

// One step of the automatic motion after a frame, driven by the newest row
// of `state`: the angle knobs of `controls` take the phases before the step.
void StepMotion(AutoMotion& motion, const SpectrumState& state, SceneControls& controls,
                std::mt19937& random);

}  // namespace zorvane

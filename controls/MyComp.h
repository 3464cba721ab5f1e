// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own controls: the rotary knob TKnobX and its bitmap knob
// TKnobB, the wheel track bar TTrackBarW, and WheelTarget, which they share
// with the tool windows' wheel handlers.
//
// GUI thread only.

#include "controls/KnobB.h"
#include "controls/KnobX.h"
#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"

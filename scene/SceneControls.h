// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The values of the tool windows' controls that the scene and the frame loop
// read every frame (and the two angle knobs the automatic motion writes). The
// main window fills it from its knobs and check boxes before each frame and
// sets the angle knobs from it afterwards. Plain data; GUI thread.

#include <cstdint>

#include "scene/Camera.h"

namespace zorvane {

struct SceneControls {
  int32_t TiltKnob = kTiltKnobStart;          // KnUhPoh, 50 .. 970
  int32_t TurnKnob = kTurnKnobStart;          // KnobB1, -200 .. 200
  int32_t DistanceKnob = kDistanceKnobStart;  // KnobB2, 50 .. 300
  int32_t WidthKnob = 500;                    // KnSirka, 30 .. 1000
  int32_t HeightKnob = 200;                   // KnVyska, 0 .. 1000
  bool Motion = false;                        // ChPohyb "Pohyb (&m)"
  bool WhiteBackground = false;               // ChWhite "&White background"
  bool Transparency = false;                  // ChAlpha "&Alphablend transparency on"
  bool Wireframe = false;                     // ChWireframe "&Fill mode - wireframe"
  bool Lighting = true;                       // ChLighting "&Lighting"
  bool FlatShading = false;                   // ChFlat "Flat shading"
  int32_t PrimitiveItem = 2;                  // RGObject: 0 point, 1 line, 2 triangle
};

}  // namespace zorvane

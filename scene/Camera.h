// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The camera arithmetic: the world transform from the view knobs, the
// perspective projection, the viewport for a surface size and the scene's
// single light. No device; pure functions, any thread.
//
// The view transform stays identity: the eye sits at the origin looking along
// +z and the grid is turned and pushed away in front of it.

#include <cstdint>

#include "platform/d3d/D3DTypes.h"
#include "scene/Geometry.h"

namespace zorvane {

// Knob start values of the view window.
inline constexpr int32_t kTiltKnobStart = 300;      // about the horizontal axis, 50 .. 970
inline constexpr int32_t kTurnKnobStart = -100;     // about the vertical axis, -200 .. 200
inline constexpr int32_t kDistanceKnobStart = 100;  // scene distance, 50 .. 300

// The global ambient level set with the light.
inline constexpr uint32_t kSceneAmbient = 0x404040u;

// RX(-tilt / 700) x RY(-turn / 200), pushed away along +z by
// distance / 10 + distanceOffset: the grid turns about X first, then about Y.
Matrix4 CameraWorldMatrix(int32_t tiltKnob, int32_t turnKnob, int32_t distanceKnob,
                          float distanceOffset);

// Perspective with near plane z = 1 and no far plane, so depth is
// (z - 1) / z; `s` scales both axes. On a 4:3 surface (640 x 480, 800 x 600)
// the vertical field of view is 90 degrees and the horizontal scale 0.75
// times the vertical one: square pixels. On any other surface the pixels stay
// square and the 4:3 view stays whole: a wider surface widens the horizontal
// field of view (the vertical one stays 90 degrees), a taller one the
// vertical. So a square stays square and a circle a circle at every size.
Matrix4 ProjectionMatrix(double s, int32_t surfaceWidth, int32_t surfaceHeight);

// (0, 0, width, height, 0.0, 1.0).
D3DVIEWPORT7 ViewportFor(uint32_t width, uint32_t height);

// The white point light left of, above and behind the eye.
D3DLIGHT7 SceneLight();

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Camera.h"

namespace zorvane {

// Builds the fixed-function inputs of the scene: world matrix, projection, viewport and light. The
// knobs arrive as integers and are scaled here to radians and scene units, so the start values
// 300, -100 and 100 give about -0.43 rad, 0.5 rad and a distance of 10 plus the offset. Each
// function returns a fresh value and shares no state.
Matrix4 CameraWorldMatrix(int32_t tiltKnob, int32_t turnKnob, int32_t distanceKnob,
                          float distanceOffset) {
  Matrix4 rx, ry, m;
  XRotation(rx, -static_cast<double>(tiltKnob) / 700.0);
  YRotation(ry, -static_cast<double>(turnKnob) / 200.0);
  MultiplyMatrix(m, rx, ry);
  // Row 3 is the translation for row vectors; set after the product, it moves the grid without
  // being rotated itself.
  m.m[3][2] = static_cast<float>(distanceKnob / 10.0 + distanceOffset);
  return m;
}

Matrix4 ProjectionMatrix(double s, int32_t surfaceWidth, int32_t surfaceHeight) {
  double horizontal = 0.75 * s;
  double vertical = s;
  // A zero or negative size keeps the 4:3 scales and avoids dividing by zero.
  if (surfaceWidth > 0 && surfaceHeight > 0) {
    // Cross-multiplying in 64 bits compares the aspect exactly: 1920 x 1080 gives 5760 > 4320, so
    // horizontal becomes 0.5625 s.
    const int64_t wide = int64_t{surfaceWidth} * 3, tall = int64_t{surfaceHeight} * 4;
    if (wide > tall)  // wider than 4:3: more is seen at the sides
      horizontal = s * surfaceHeight / surfaceWidth;
    else if (wide < tall)  // taller: more is seen above and below
      vertical = 0.75 * s * surfaceWidth / surfaceHeight;
  }
  Matrix4 m{};
  m.m[0][0] = static_cast<float>(horizontal);
  m.m[1][1] = static_cast<float>(vertical);
  m.m[2][2] = 1.0f;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -1.0f;
  return m;
}

D3DVIEWPORT7 ViewportFor(uint32_t width, uint32_t height) {
  return {0, 0, width, height, 0.0f, 1.0f};
}

D3DLIGHT7 SceneLight() {
  D3DLIGHT7 light{};
  light.type = D3DLIGHT_POINT;
  light.diffuse = {1, 1, 1, 0};
  light.specular = {1, 1, 1, 0};
  light.ambient = {1, 1, 1, 0};
  light.position = {-10, 10, -10};
  light.range = 1000;
  // The other two attenuation terms stay zero, so brightness falls as 1 / (0.03 d), reaching 1
  // near d = 33.
  light.attenuation1 = 0.03f;
  return light;
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a bitmap knob puts its pointer: the centre of rotation and the dot's
// distance from it follow from the face bitmap's width, and the dot's centre
// from the pointer angle. No Qt types.
//
// Pure functions; any thread.

#include <cstdint>

namespace zorvane {

struct KnobGeometry {
  int32_t Diameter = 0;  // side of the square face, pixels
  int32_t CenterX = 0;   // centre of rotation, control pixels
  int32_t CenterY = 0;
  int32_t DotRadius = 0;  // distance of the dot's centre from the centre
};

// Faces wider than 60 pixels are large: the dot runs at 0.8 of the half
// width, on small faces at 0.65 (26 gives 8, 85 gives 34).
KnobGeometry KnobGeometryFor(int32_t diameter);

struct KnobPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const KnobPoint&) const = default;
};

// Centre of the pointer dot for an angle (radians clockwise from straight
// down), rounded halves to even.
KnobPoint KnobDotCentre(const KnobGeometry& geometry, float angle);

}  // namespace zorvane

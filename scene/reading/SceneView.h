// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the grid lies on the surface: the camera's world transform and the
// projection as the device receives them, taken together with the surface
// size, to project points of the grid to pixels and to turn a pixel back into
// the ray of sight through it. And the grid's own coordinates: where a band,
// an age and a frequency lie.
//
// Surface pixels: x to the right, y down, (0, 0) the top-left corner of the
// top-left pixel. Grid coordinates: those of the columns and the surface
// (x across the bands, y up, z back into the history).
//
// Plain C++; pure values, any thread.

#include <cstdint>

#include "platform/d3d/D3DRecords.h"
#include "scene/SceneControls.h"

namespace zorvane {

struct Point3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Pixel {
  double x = 0.0, y = 0.0;
};

class SceneView {
 public:
  // The view the frame draws with these controls on a surface of
  // width x height pixels (both at least 1).
  static SceneView For(const SceneControls& controls, float distanceOffset, int32_t width,
                       int32_t height);
  SceneView(const Matrix4& world, const Matrix4& projection, int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // The pixel a grid point is drawn at; false for a point on or behind the
  // near plane, which the device does not draw.
  bool Project(const Point3& p, Pixel& pixel) const;
  // The point's distance in front of the eye (eye-space z).
  double Depth(const Point3& p) const;
  // The ray of sight through `pixel` in grid coordinates: from the eye,
  // along `direction` (not of unit length).
  void RayThrough(const Pixel& pixel, Point3& origin, Point3& direction) const;

 private:
  Point3 ToEye(const Point3& p) const;

  Matrix4 world_;
  Matrix4 projection_;
  int32_t width_, height_;
};

// The grid's x of band `band`'s centre and z of the row of `age`, as the
// columns and the surface place them; fractional values lie in between.
double BandX(double band, int32_t gridBands);
double AgeZ(double age, int32_t gridRows);

}  // namespace zorvane

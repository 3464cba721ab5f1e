// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/reading/CellPicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/Columns.h"
#include "scene/D3DColorPlane.h"

namespace zorvane {

namespace {

// Finds the grid cell a ray of sight meets first. PickCell takes the ray from the view, tests it
// against the columns' boxes and then the surface's triangles, and keeps the hit with the smallest
// t, so both kinds compete in one comparison. t counts lengths of the direction, which is not
// normalised, so it compares only between hits of the same ray. HitBox and HitTriangle set t only
// when they return true.
struct Ray {
  Point3 origin, direction;
  Point3 At(double t) const {
    return {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
  }
};

Point3 Minus(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Where the ray enters the box [lo, hi] (slab test); false when it misses
// or the box lies behind the eye.
bool HitBox(const Ray& ray, const Point3& lo, const Point3& hi, double& t) {
  // Starting at 0 rejects a box behind the eye, whose leave is negative, and gives t = 0 when the
  // eye is inside the box.
  double enter = 0.0, leave = std::numeric_limits<double>::infinity();
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double l[3] = {lo.x, lo.y, lo.z};
  const double h[3] = {hi.x, hi.y, hi.z};
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to this pair of faces never crosses them, and dividing could give 0/0; it
    // only has to start between them.
    if (std::fabs(d[axis]) < 1e-12) {
      if (o[axis] < l[axis] || o[axis] > h[axis])
        return false;
      continue;
    }
    double t0 = (l[axis] - o[axis]) / d[axis];
    double t1 = (h[axis] - o[axis]) / d[axis];
    // A negative direction meets the high face first: from 10 with step -2, the slab 2..4 gives 4
    // and 3, swapped to 3 and 4.
    if (t0 > t1)
      std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave)
      return false;
  }
  t = enter;
  return true;
}

// Where the ray meets triangle (a, b, c), both sides (Moeller-Trumbore).
bool HitTriangle(const Ray& ray, const Point3& a, const Point3& b, const Point3& c, double& t) {
  const Point3 e1 = Minus(b, a), e2 = Minus(c, a);
  const Point3 p = Cross(ray.direction, e2);
  const double det = Dot(e1, p);
  // The ray runs along the triangle's plane, or the triangle has no area. Taking the magnitude
  // lets both windings through.
  if (std::fabs(det) < 1e-12)
    return false;
  const Point3 s = Minus(ray.origin, a);
  // A ray through an edge or a corner meets the triangles on both sides.
  constexpr double kEdge = 1e-9;
  const double u = Dot(s, p) / det;
  if (u < -kEdge || u > 1.0 + kEdge)
    return false;
  const Point3 q = Cross(s, e1);
  const double v = Dot(ray.direction, q) / det;
  if (v < -kEdge || u + v > 1.0 + kEdge)
    return false;
  const double hit = Dot(e2, q) / det;
  // Written as a negation so that a NaN from bad vertices is refused too.
  if (!(hit > 0.0))
    return false;
  t = hit;
  return true;
}

Point3 PointOf(const ColorVertex& v) {
  return {v.x, v.y, v.z};
}

}  // namespace

PickedCell PickCell(const SceneView& view, const SpectrumState& state,
                    const TD3DColorPlane* surface, const SceneControls& controls,
                    const Pixel& pixel) {
  PickedCell picked;
  if (state.GridBands < 1 || state.GridRows < 1)
    return picked;
  Ray ray;
  view.RayThrough(pixel, ray.origin, ray.direction);
  double nearest = std::numeric_limits<double>::infinity();

  if (state.ShowColumns) {
    const double half = ColumnWidth(controls.WidthKnob) * 0.5;
    for (int32_t age = 0; age < state.GridRows; ++age) {
      for (int32_t band = 0; band < state.GridBands; ++band) {
        float height;
        state.ColumnCell(band, age, height);
        const double x = BandX(band, state.GridBands), z = AgeZ(age, state.GridRows);
        const double top = static_cast<double>(height);
        double t;
        // A negative height puts the top below zero; min and max keep lo under hi, as HitBox
        // needs.
        if (HitBox(ray, {x - half, std::min(0.0, top), z - half},
                   {x + half, std::max(0.0, top), z + half}, t) &&
            t < nearest) {
          nearest = t;
          picked = {true, band, age, true, ray.At(t)};
        }
      }
    }
  }

  if (surface) {
    const TD3DColorPlane& plane = *surface;
    for (int32_t s = 0; s < plane.StripCount(); ++s) {
      const ColorVertex* strip = plane.Strip(s);
      // Each vertex from the third on closes a triangle with the two before it. The winding
      // alternates along the strip, which HitTriangle ignores.
      for (int32_t i = 0; i + 2 < plane.StripVertexCount(); ++i) {
        double t;
        if (HitTriangle(ray, PointOf(strip[i]), PointOf(strip[i + 1]), PointOf(strip[i + 2]), t) &&
            t < nearest) {
          nearest = t;
          const Point3 hit = ray.At(t);
          // The nearest grid point of the plane (its columns are the bands,
          // its rows the ages).
          const auto band =
              static_cast<int32_t>(std::lround(hit.x + GridCentreOffset(plane.Width)));
          const auto age =
              static_cast<int32_t>(std::lround(hit.z + GridCentreOffset(plane.Height)));
          // Rounding at the rim can land one step outside the grid, -0.6 giving -1, so both
          // indices are clamped.
          picked = {true, std::clamp(band, 0, plane.Width - 1),
                    std::clamp(age, 0, plane.Height - 1), false, hit};
        }
      }
    }
  }
  return picked;
}

}  // namespace zorvane

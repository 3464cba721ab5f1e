// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/reading/SceneView.h"

#include "scene/Camera.h"
#include "scene/Columns.h"

namespace zorvane {

SceneView SceneView::For(const SceneControls& controls, float distanceOffset, int32_t width,
                         int32_t height) {
  return SceneView(CameraWorldMatrix(controls.TiltKnob, controls.TurnKnob, controls.DistanceKnob,
                                     distanceOffset),
                   ProjectionMatrix(1.0, width, height), width, height);
}

SceneView::SceneView(const Matrix4& world, const Matrix4& projection, int32_t width, int32_t height)
    : world_(world), projection_(projection), width_(width), height_(height) {}

Point3 SceneView::ToEye(const Point3& p) const {
  // Row vector times the world matrix; the view transform is identity.
  const auto& m = world_.m;
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

double SceneView::Depth(const Point3& p) const {
  return ToEye(p).z;
}

bool SceneView::Project(const Point3& p, Pixel& pixel) const {
  const Point3 e = ToEye(p);
  const auto& m = projection_.m;
  const double w = e.x * m[0][3] + e.y * m[1][3] + e.z * m[2][3] + m[3][3];
  if (!(e.z > 1.0) || !(w > 0.0))
    return false;
  const double x = (e.x * m[0][0] + e.y * m[1][0] + e.z * m[2][0] + m[3][0]) / w;
  const double y = (e.x * m[0][1] + e.y * m[1][1] + e.z * m[2][1] + m[3][1]) / w;
  pixel.x = (x + 1.0) * 0.5 * width_;
  pixel.y = (1.0 - y) * 0.5 * height_;
  return true;
}

void SceneView::RayThrough(const Pixel& pixel, Point3& origin, Point3& direction) const {
  // In eye space the ray leaves the origin towards (x / p11, y / p22, 1),
  // the projection having no other terms in x and y.
  const double nx = pixel.x / width_ * 2.0 - 1.0;
  const double ny = 1.0 - pixel.y / height_ * 2.0;
  const Point3 eyeDirection{nx / projection_.m[0][0], ny / projection_.m[1][1], 1.0};
  // The world transform is a rotation (orthonormal rows) and a translation:
  // its inverse takes the transpose of the rotation.
  const auto& m = world_.m;
  const Point3 t{-m[3][0], -m[3][1], -m[3][2]};
  origin = {t.x * m[0][0] + t.y * m[0][1] + t.z * m[0][2],
            t.x * m[1][0] + t.y * m[1][1] + t.z * m[1][2],
            t.x * m[2][0] + t.y * m[2][1] + t.z * m[2][2]};
  const Point3& d = eyeDirection;
  direction = {d.x * m[0][0] + d.y * m[0][1] + d.z * m[0][2],
               d.x * m[1][0] + d.y * m[1][1] + d.z * m[1][2],
               d.x * m[2][0] + d.y * m[2][1] + d.z * m[2][2]};
}

double BandX(double band, int32_t gridBands) {
  return band - GridCentreOffset(gridBands);
}

double AgeZ(double age, int32_t gridRows) {
  return age - GridCentreOffset(gridRows);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane {
namespace {

struct Clip {
  double x, y, z, w;
};

Clip Apply(const Matrix4& m, double x, double y, double z) {
  Clip c;
  c.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  c.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  c.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
  c.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
  return c;
}

void ExpectMatrixEq(const Matrix4& got, const Matrix4& want) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(got.m[i][j], want.m[i][j]) << "_" << i + 1 << j + 1;
}

TEST(CameraWorldMatrix, IsTheRotationProductPushedAway) {
  struct Case {
    int32_t tilt, turn, distance;
    float offset;
  };
  for (const Case c : {Case{300, -100, 100, 11.52f}, Case{970, 200, 300, 49.152f},
                       Case{50, -200, 50, 4.608f}, Case{500, 0, 112, 20.48f}}) {
    SCOPED_TRACE(testing::Message() << c.tilt << " " << c.turn << " " << c.distance);
    Matrix4 rx, ry, want;
    XRotation(rx, -c.tilt / 700.0);
    YRotation(ry, -c.turn / 200.0);
    MultiplyMatrix(want, rx, ry);
    want.m[3][2] = static_cast<float>(c.distance / 10.0 + c.offset);
    ExpectMatrixEq(CameraWorldMatrix(c.tilt, c.turn, c.distance, c.offset), want);
  }
}

TEST(CameraWorldMatrix, StartKnobsLookDownOnTheGridInFront) {
  const Matrix4 m = CameraWorldMatrix(kTiltKnobStart, kTurnKnobStart, kDistanceKnobStart, 11.52f);
  EXPECT_FLOAT_EQ(m.m[3][2], 21.52f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(m.m[3][1], 0.0f);
  // The grid's centre lies straight ahead; seen from above, a column's top
  // leans towards the eye (a = -0.4286 rad turns +y towards -z) and the older
  // rows (+z) rise up the picture.
  const Clip centre = Apply(m, 0, 0, 0);
  EXPECT_NEAR(centre.x, 0, 1e-6);
  EXPECT_NEAR(centre.z, 21.52, 1e-5);
  const Clip up = Apply(m, 0, 1, 0);
  EXPECT_NEAR(up.y, std::cos(-300.0 / 700.0), 1e-6);
  EXPECT_LT(up.z, centre.z);
  EXPECT_GT(Apply(m, 0, 0, 1).y, 0.0);
  // The newest row (smallest z) comes nearer to the eye than the oldest.
  EXPECT_LT(Apply(m, 0, 0, -11.5).z, Apply(m, 0, 0, 11.5).z);
  // A negative turn knob turns the low bands (negative x) away.
  EXPECT_GT(Apply(m, -11.5, 0, 0).z, Apply(m, 11.5, 0, 0).z);
}

TEST(CameraWorldMatrix, SteepestTiltSeesTheGridAlmostFromAbove) {
  const Matrix4 m = CameraWorldMatrix(970, 0, 100, 0);
  // a = -1.3857 rad: the grid's up axis points nearly straight at the eye and
  // its depth axis nearly straight up the picture.
  EXPECT_NEAR(m.m[1][2], std::sin(-1.3857142857), 1e-6);
  EXPECT_NEAR(m.m[1][1], std::cos(-1.3857142857), 1e-6);
  EXPECT_LT(m.m[1][2], -0.98f);
  EXPECT_GT(m.m[2][1], 0.98f);
}

TEST(ProjectionMatrix, ElementsAndDepth) {
  const Matrix4 p = ProjectionMatrix(1.0, 640, 480);
  Matrix4 want{};
  want.m[0][0] = 0.75f;
  want.m[1][1] = 1.0f;
  want.m[2][2] = 1.0f;
  want.m[2][3] = 1.0f;
  want.m[3][2] = -1.0f;
  ExpectMatrixEq(p, want);
  EXPECT_EQ(ProjectionMatrix(2.0, 640, 480).m[0][0], 1.5f);
  EXPECT_EQ(ProjectionMatrix(2.0, 640, 480).m[1][1], 2.0f);

  struct Case {
    double z, depth;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0.5}, Case{4, 0.75}, Case{1000, 0.999}}) {
    const Clip q = Apply(p, 0, 0, c.z);
    EXPECT_EQ(q.w, c.z);
    EXPECT_NEAR(q.z / q.w, c.depth, 1e-9) << c.z;
  }
  const Clip far = Apply(p, 0, 0, 1e7);
  EXPECT_LT(far.z / far.w, 1.0);
  EXPECT_GT(far.z / far.w, 0.999999);
  // 90 degrees vertically: y = z lands on the top edge, x = z / 0.75 on the right.
  const Clip corner = Apply(p, 4.0 / 0.75, 4, 4);
  EXPECT_NEAR(corner.x / corner.w, 1.0, 1e-6);
  EXPECT_NEAR(corner.y / corner.w, 1.0, 1e-6);
}

// On 4:3 surfaces the projection is exactly the 640 x 480 one (the picture
// there is pixel for pixel what it was); on any other surface the pixels stay
// square (the horizontal scale over the vertical is height / width) and the
// 4:3 view stays whole: wider surfaces keep the vertical scale, taller ones
// the horizontal. A surface of no size keeps the 4:3 projection.
TEST(ProjectionMatrix, KeepsThePictureInProportionAtEverySurfaceSize) {
  const Matrix4 base = ProjectionMatrix(1.0, 640, 480);
  struct Case {
    int32_t width, height;
    float horizontal, vertical;
  };
  const Case cases[] = {{640, 480, 0.75f, 1.0f},     {800, 600, 0.75f, 1.0f},
                        {1024, 768, 0.75f, 1.0f},    {1280, 800, 0.625f, 1.0f},
                        {1920, 1080, 0.5625f, 1.0f}, {480, 640, 0.75f, 0.5625f},
                        {0, 0, 0.75f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const Matrix4 p = ProjectionMatrix(1.0, c.width, c.height);
    EXPECT_FLOAT_EQ(p.m[0][0], c.horizontal);
    EXPECT_FLOAT_EQ(p.m[1][1], c.vertical);
    if (c.width > 0) {
      EXPECT_NEAR(p.m[0][0] / p.m[1][1], static_cast<double>(c.height) / c.width, 1e-6);
    }
    Matrix4 rest = p;
    rest.m[0][0] = base.m[0][0];
    rest.m[1][1] = base.m[1][1];
    ExpectMatrixEq(rest, base);  // depth and perspective are the same everywhere
  }
  ExpectMatrixEq(ProjectionMatrix(1.0, 800, 600), base);
  EXPECT_FLOAT_EQ(ProjectionMatrix(2.0, 1920, 1080).m[0][0], 1.125f);
  EXPECT_FLOAT_EQ(ProjectionMatrix(2.0, 1920, 1080).m[1][1], 2.0f);
}

TEST(ViewportAndLight, FollowTheSurfaceAndTheFixedLight) {
  const D3DVIEWPORT7 v = ViewportFor(800, 600);
  EXPECT_EQ(v.x, 0u);
  EXPECT_EQ(v.y, 0u);
  EXPECT_EQ(v.width, 800u);
  EXPECT_EQ(v.height, 600u);
  EXPECT_EQ(v.minZ, 0.0f);
  EXPECT_EQ(v.maxZ, 1.0f);

  const D3DLIGHT7 l = SceneLight();
  EXPECT_EQ(l.type, D3DLIGHT_POINT);
  EXPECT_EQ(l.position.x, -10.0f);
  EXPECT_EQ(l.position.y, 10.0f);
  EXPECT_EQ(l.position.z, -10.0f);
  EXPECT_EQ(l.range, 1000.0f);
  EXPECT_EQ(l.attenuation0, 0.0f);
  EXPECT_EQ(l.attenuation1, 0.03f);
  EXPECT_EQ(l.attenuation2, 0.0f);
  for (const D3DCOLORVALUE& c : {l.diffuse, l.specular, l.ambient}) {
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 0.0f);
  }
}

}  // namespace
}  // namespace zorvane

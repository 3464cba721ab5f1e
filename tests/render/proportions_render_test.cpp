// SPDX-License-Identifier: GPL-3.0-or-later
// The picture keeps its proportions at every surface size: a disc drawn in
// front of the eye through the scene's viewport and projection comes out
// round on a 4:3, a 16:10, a 16:9 and a portrait surface, as tall as on 4:3
// wherever the surface is at least 4:3 wide, and whole on the portrait one.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/d3d/D3DRecords.h"
#include "platform/d3d/PrimitiveTypes.h"
#include "platform/display/DXDraw.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {
namespace {

constexpr float kDepth = 4.0f;   // eye-space z of the disc
constexpr float kRadius = 1.0f;  // scene units

// A filled disc as one triangle strip: pairs of points across it, top to
// bottom.
std::vector<ColorVertex> Disc() {
  std::vector<ColorVertex> v;
  constexpr int kSteps = 90;
  for (int i = 0; i <= kSteps; ++i) {
    const double a = std::numbers::pi * i / kSteps;
    const auto y = static_cast<float>(kRadius * std::cos(a));
    const auto x = static_cast<float>(kRadius * std::sin(a));
    v.push_back({-x, y, kDepth, 0, 0, -1, 0xFFFFFFFFu, 0});
    v.push_back({x, y, kDepth, 0, 0, -1, 0xFFFFFFFFu, 0});
  }
  return v;
}

// The disc on a fresh display of width x height, drawn as the main window
// sets the display up (viewport and projection for the surface), grabbed.
QImage DrawDisc(int width, int height) {
  TDXDraw display;
  display.resize(width, height);
  display.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&display));
  display.Initialize();
  for (int i = 0; i < 100 && !display.CanDraw(); ++i)
    QTest::qWait(10);
  EXPECT_TRUE(display.CanDraw());
  if (!display.CanDraw())
    return {};
  display.MakeCurrent();
  D3DDevice& device = *display.Device();
  EXPECT_EQ(device.SurfaceWidth(), width);
  EXPECT_EQ(device.SurfaceHeight(), height);
  ApplyViewport(device);
  ApplyProjection(device, 1.0);
  Matrix4 identity;
  SetIdentity(identity);
  device.SetTransform(D3DTRANSFORMSTATE_WORLD, identity);
  device.SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  device.BeginScene();
  const std::vector<ColorVertex> disc = Disc();
  device.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_COLORVERTEX, disc.data(),
                       static_cast<uint32_t>(disc.size()), 0);
  device.EndScene();
  display.Flip();
  return display.grabFramebuffer();
}

struct Extent {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  long area = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Extent LitExtent(const QImage& image) {
  Extent e;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 128) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        ++e.area;
      }
  return e;
}

TEST(Proportions, ADiscStaysRoundAtEverySurfaceSize) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{640, 480}, Case{800, 500}, Case{960, 540}, Case{480, 640}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const QImage image = DrawDisc(c.width, c.height);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    const Extent e = LitExtent(image);
    ASSERT_GT(e.area, 0);
    // At z = 4 the radius is a quarter of the half-height of the 4:3 view;
    // the 4:3 view spans the height, or the width's 3/4 on a portrait surface.
    const double view43Height = std::min(c.height, c.width * 3 / 4);
    const double diameter = 2.0 * kRadius / kDepth * view43Height / 2.0;
    EXPECT_NEAR(e.Height(), diameter, 1.5);
    EXPECT_NEAR(e.Width(), diameter, 1.5) << "stretched across";
    EXPECT_NEAR((e.left + e.right) / 2.0, (c.width - 1) / 2.0, 1.0);
    EXPECT_NEAR((e.top + e.bottom) / 2.0, (c.height - 1) / 2.0, 1.0);
    const double circle = std::numbers::pi * diameter * diameter / 4.0;
    EXPECT_NEAR(static_cast<double>(e.area), circle, circle * 0.03);
  }
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The device on its own: primitives drawn in eye space (world identity) and
// checked pixel by pixel against the fixed-function result.

#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "RenderFixture.h"
#include "scene/Columns.h"
#include "scene/D3DColorPlane.h"

namespace zorvane {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kDepth = 4.0f;  // eye-space z of the test quads

ColorVertex CV(float x, float y, float z, uint32_t colour, Vector3 n = {0, 0, -1},
               uint32_t specular = 0) {
  return {x, y, z, n.x, n.y, n.z, colour, specular};
}

// A quad as a 4-vertex strip in the plane z, clockwise as the viewer sees it
// (top left, top right, bottom left, bottom right) unless reversed.
std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour,
                              bool clockwise = true) {
  std::vector<ColorVertex> q = {CV(x0, y1, z, colour), CV(x1, y1, z, colour), CV(x0, y0, z, colour),
                                CV(x1, y0, z, colour)};
  if (!clockwise) {
    std::swap(q[0], q[1]);
    std::swap(q[2], q[3]);
  }
  return q;
}

bool Near(const Rgb& c, const Rgb& want, int tolerance) {
  return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}

class DeviceRender : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure())
      return;
    display().MakeCurrent();
    Matrix4 id;
    SetIdentity(id);
    device().SetTransform(D3DTRANSFORMSTATE_WORLD, id);
    device().SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    device().SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device().SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
  }

  // Clears to `background`, runs `body` inside one scene, flips, grabs.
  QImage Draw(const std::function<void(D3DDevice&)>& body, uint32_t background = 0) {
    display().MakeCurrent();
    device().Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    device().BeginScene();
    body(device());
    device().EndScene();
    display().Flip();
    return display().grabFramebuffer();
  }

  static void Strip(D3DDevice& d, const std::vector<ColorVertex>& v,
                    int32_t type = D3DPT_TRIANGLESTRIP) {
    d.DrawPrimitive(type, D3DFVF_COLORVERTEX, v.data(), static_cast<uint32_t>(v.size()), 0);
  }

  QPoint Px(float x, float y, float z = kDepth) {
    Matrix4 id;
    SetIdentity(id);
    return Project(id, {x, y, z}, width_, height_).toPoint();
  }

  // Whether any pixel within `radius` of p is near `want`.
  static bool AnyNear(const QImage& image, QPoint p, const Rgb& want, int radius = 1,
                      int tolerance = 8) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (Near(PixelAt(image, p.x() + dx, p.y() + dy), want, tolerance))
          return true;
    return false;
  }
};

TEST_F(DeviceRender, ClearsToTheBackgroundAndDrawsUnlitVertexColours) {
  const QImage image =
      Draw([](D3DDevice& d) { Strip(d, Quad(-1, -1, 1, 1, kDepth, kRed)); }, 0xFFFFFF);
  EXPECT_TRUE(Near(PixelAt(image, 2, 2), {255, 255, 255}, 0)) << PixelAt(image, 2, 2);
  EXPECT_TRUE(Near(PixelAt(image, width_ / 2, height_ / 2), {255, 0, 0}, 1));
  // The quad spans x, y = +-1 at z = 4: a quarter of the height, 0.75 of that across.
  const QPoint corner = Px(1, 1);
  EXPECT_NEAR(corner.x(), width_ / 2 + 0.75 * 0.25 * width_ / 2, 1.5);
  EXPECT_NEAR(corner.y(), height_ / 2 - 0.25 * height_ / 2, 1.5);
  EXPECT_TRUE(Near(PixelAt(image, corner.x() - 2, corner.y() + 2), {255, 0, 0}, 1));
  EXPECT_TRUE(Near(PixelAt(image, corner.x() + 2, corner.y() - 2), {255, 255, 255}, 0));
}

TEST_F(DeviceRender, UnlitVerticesWithoutColourAreWhite) {
  Vertex column[kColumnVertexCount];
  ASSERT_EQ(BuildColumn(column, 0, kDepth, 1.0f, 0.5f), D3D_OK);
  const QImage image = Draw([&](D3DDevice& d) {
    d.SetMaterial(ColumnMaterial(0xFF0000FFu));  // ignored without lighting
    d.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, column, 4, 0);
  });
  const QPoint p = Px(0, 0.25f, kDepth - 0.5f);
  EXPECT_TRUE(Near(PixelAt(image, p.x(), p.y()), {255, 255, 255}, 0))
      << PixelAt(image, p.x(), p.y());
}

TEST_F(DeviceRender, WireframeLeavesTheFacesEmpty) {
  device().SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
  const QImage image = Draw([](D3DDevice& d) { Strip(d, Quad(-1, -1, 1, 1, kDepth, kGreen)); });
  const QPoint c = Px(0, 0);
  // The centre lies on the strip's diagonal; a point off it is empty.
  EXPECT_TRUE(Near(PixelAt(image, c.x() + 12, c.y() - 20), {0, 0, 0}, 0));
  EXPECT_TRUE(AnyNear(image, c, {0, 255, 0}));
  EXPECT_TRUE(AnyNear(image, Px(0, 1), {0, 255, 0}));   // top edge
  EXPECT_TRUE(AnyNear(image, Px(-1, 0), {0, 255, 0}));  // left edge
  device().SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
  const QImage solid = Draw([](D3DDevice& d) { Strip(d, Quad(-1, -1, 1, 1, kDepth, kGreen)); });
  EXPECT_TRUE(Near(PixelAt(solid, c.x() + 12, c.y() - 20), {0, 255, 0}, 1));
}

TEST_F(DeviceRender, PointsDrawTheCornersAndLinesThePathInOrder) {
  const std::vector<ColorVertex> face = Quad(-1, -1, 1, 1, kDepth, kWhite);
  const QImage points = Draw([&](D3DDevice& d) { Strip(d, face, D3DPT_POINTLIST); });
  for (const QPoint p : {Px(-1, 1), Px(1, 1), Px(-1, -1), Px(1, -1)})
    EXPECT_TRUE(AnyNear(points, p, {255, 255, 255})) << p.x() << "," << p.y();
  EXPECT_FALSE(AnyNear(points, Px(0, 1), {255, 255, 255}, 2));
  EXPECT_FALSE(AnyNear(points, Px(0, 0), {255, 255, 255}, 2));

  // Top edge, diagonal, bottom edge; no left or right side.
  const QImage lines = Draw([&](D3DDevice& d) { Strip(d, face, D3DPT_LINESTRIP); });
  EXPECT_TRUE(AnyNear(lines, Px(0, 1), {255, 255, 255}));
  EXPECT_TRUE(AnyNear(lines, Px(0, 0), {255, 255, 255}));
  EXPECT_TRUE(AnyNear(lines, Px(0, -1), {255, 255, 255}));
  EXPECT_FALSE(AnyNear(lines, Px(-1, 0), {255, 255, 255}, 2));
  EXPECT_FALSE(AnyNear(lines, Px(1, 0), {255, 255, 255}, 2));
  EXPECT_FALSE(AnyNear(lines, Px(-0.5f, 0.5f), {255, 255, 255}, 2));
}

TEST_F(DeviceRender, CullingCounterClockwiseKeepsTheFrontFaces) {
  struct Case {
    uint32_t cull;
    bool clockwiseShown, counterClockwiseShown;
  };
  for (const Case c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_NONE, true, true},
                       Case{D3DCULL_CW, false, true}}) {
    SCOPED_TRACE(c.cull);
    device().SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
    const QImage image = Draw([](D3DDevice& d) {
      Strip(d, Quad(-2, -1, -0.5f, 1, kDepth, kRed, true));
      Strip(d, Quad(0.5f, -1, 2, 1, kDepth, kBlue, false));
    });
    // Both triangles of each strip: their odd one is wound like the first.
    for (const QPoint p : {Px(-1.6f, 0.5f), Px(-0.9f, -0.5f)})
      EXPECT_EQ(Near(PixelAt(image, p.x(), p.y()), {255, 0, 0}, 1), c.clockwiseShown);
    for (const QPoint p : {Px(1.6f, 0.5f), Px(0.9f, -0.5f)})
      EXPECT_EQ(Near(PixelAt(image, p.x(), p.y()), {0, 0, 255}, 1), c.counterClockwiseShown);
  }
}

TEST_F(DeviceRender, FlatShadingTakesTheFirstVertexColour) {
  const std::vector<ColorVertex> strip = {CV(-1, 1, kDepth, kRed), CV(1, 1, kDepth, kGreen),
                                          CV(-1, -1, kDepth, kBlue), CV(1, -1, kDepth, kWhite)};
  // Inside the first triangle (top left) and the second (bottom right).
  const QPoint first = Px(-0.6f, 0.6f), second = Px(0.6f, -0.6f);
  device().SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  const QImage flat = Draw([&](D3DDevice& d) { Strip(d, strip); });
  EXPECT_TRUE(Near(PixelAt(flat, first.x(), first.y()), {255, 0, 0}, 0))
      << PixelAt(flat, first.x(), first.y());
  EXPECT_TRUE(Near(PixelAt(flat, second.x(), second.y()), {0, 255, 0}, 0))
      << PixelAt(flat, second.x(), second.y());

  device().SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  const QImage smooth = Draw([&](D3DDevice& d) { Strip(d, strip); });
  const Rgb mixed = PixelAt(smooth, first.x(), first.y());
  EXPECT_GT(mixed.r, 60);
  EXPECT_GT(mixed.g, 20);
  EXPECT_GT(mixed.b, 20);
}

TEST_F(DeviceRender, WithDepthOffTheLaterDrawIsOnTop) {
  struct Case {
    uint32_t z;
    Rgb centre;
  };
  for (const Case c : {Case{D3DZB_TRUE, {255, 0, 0}}, Case{D3DZB_FALSE, {0, 0, 255}}}) {
    SCOPED_TRACE(c.z);
    device().SetRenderState(D3DRENDERSTATE_ZENABLE, c.z);
    // Near red first, then far blue (twice the size, so it covers the same pixels).
    const QImage image = Draw([](D3DDevice& d) {
      Strip(d, Quad(-1, -1, 1, 1, kDepth, kRed));
      Strip(d, Quad(-2, -2, 2, 2, 2 * kDepth, kBlue));
    });
    EXPECT_TRUE(Near(PixelAt(image, width_ / 2, height_ / 2), c.centre, 1));
  }
}

TEST_F(DeviceRender, BlendFactorsOfTheTransparencySwitch) {
  struct Case {
    uint32_t src;
    uint32_t background;
    int want;  // of each channel, for a grey 0x80 source
  };
  // SRCCOLOR: s*s + d*(1 - s); ONE: s + d*(1 - s).
  const double s = 128 / 255.0;
  for (const Case c :
       {Case{D3DBLEND_SRCCOLOR, 0xFFFFFF, static_cast<int>(std::lround((s * s + (1 - s)) * 255))},
        Case{D3DBLEND_ONE, 0xFFFFFF, 255}, Case{D3DBLEND_ONE, 0x000000, 128},
        Case{D3DBLEND_SRCCOLOR, 0x000000, static_cast<int>(std::lround(s * s * 255))}}) {
    SCOPED_TRACE(testing::Message() << c.src << " on " << std::hex << c.background);
    device().SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device().SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
    device().SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    const QImage image =
        Draw([](D3DDevice& d) { Strip(d, Quad(-1, -1, 1, 1, kDepth, 0xFF808080u)); }, c.background);
    const Rgb got = PixelAt(image, width_ / 2, height_ / 2);
    EXPECT_TRUE(Near(got, {c.want, c.want, c.want}, 2)) << got;
  }
}

// The fixed-function colour of one vertex under the scene's light: ambient
// source x (global ambient + att) + diffuse source x max(N.L, 0) x att.
Rgb LitColour(const Vector3& p, const Vector3& n, const double diffuse[3],
              const double ambient[3]) {
  const D3DLIGHT7 l = SceneLight();
  const double lx = l.position.x - p.x, ly = l.position.y - p.y, lz = l.position.z - p.z;
  const double d = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double att = 1.0 / (l.attenuation1 * d);
  const double ndl = std::max((n.x * lx + n.y * ly + n.z * lz) / d, 0.0);
  const double global = 0x40 / 255.0;
  int out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<int>(std::lround(
        std::clamp(ambient[i] * (global + att) + diffuse[i] * ndl * att, 0.0, 1.0) * 255));
  return {out[0], out[1], out[2]};
}

TEST_F(DeviceRender, LightingFollowsTheFixedFunctionFormula) {
  struct Case {
    const char* name;
    Vector3 normal;
    uint32_t diffuseSource, ambientSource;
    bool vertexColours;
  };
  const double diffuse[3] = {0.3, 0.2, 0.1}, ambient[3] = {0.1, 0.05, 0.0};
  D3DMATERIAL7 material{};
  material.diffuse = {0.3f, 0.2f, 0.1f, 1.0f};
  material.ambient = {0.1f, 0.05f, 0.0f, 1.0f};
  D3DMATERIAL7 other{};
  other.diffuse = {1, 1, 1, 1};
  other.ambient = {1, 1, 1, 1};
  // Vertex colours carrying the same reflectances (diffuse, specular slots).
  const uint32_t vd = 0xFF000000u | (77u << 16) | (51u << 8) | 26u;
  const uint32_t vs = 0xFF000000u | (26u << 16) | (13u << 8);
  const double vdiffuse[3] = {77 / 255.0, 51 / 255.0, 26 / 255.0};
  const double vambient[3] = {26 / 255.0, 13 / 255.0, 0.0};

  const Case cases[] = {
      {"towards the light, material", {0, 0, -1}, D3DMCS_MATERIAL, D3DMCS_MATERIAL, false},
      {"facing the upper left",
       {-0.57735f, 0.57735f, -0.57735f},
       D3DMCS_MATERIAL,
       D3DMCS_MATERIAL,
       false},
      {"away from the light: ambient only",
       {0.57735f, -0.57735f, 0.57735f},
       D3DMCS_MATERIAL,
       D3DMCS_MATERIAL,
       false},
      {"vertex colours as sources", {0, 0, -1}, D3DMCS_COLOR1, D3DMCS_COLOR2, true},
  };
  device().SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device().SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, c.diffuseSource);
    device().SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, c.ambientSource);
    std::vector<ColorVertex> quad = Quad(-0.15f, -0.15f, 0.15f, 0.15f, kDepth, vd);
    for (ColorVertex& v : quad) {
      v.nx = c.normal.x;
      v.ny = c.normal.y;
      v.nz = c.normal.z;
      v.specular = vs;
    }
    const QImage image = Draw([&](D3DDevice& d) {
      d.SetMaterial(c.vertexColours ? other : material);
      Strip(d, quad);
    });
    const Rgb want = LitColour({0, 0, kDepth}, c.normal, c.vertexColours ? vdiffuse : diffuse,
                               c.vertexColours ? vambient : ambient);
    const Rgb got = PixelAt(image, width_ / 2, height_ / 2);
    EXPECT_TRUE(Near(got, want, 3)) << got << " want " << want;
  }
  // The upper-left face is the brightest of the three material cases.
  const Rgb upperLeft =
      LitColour({0, 0, kDepth}, {-0.57735f, 0.57735f, -0.57735f}, diffuse, ambient);
  const Rgb front = LitColour({0, 0, kDepth}, {0, 0, -1}, diffuse, ambient);
  EXPECT_GT(upperLeft.r, front.r);
}

TEST_F(DeviceRender, NormalsTurnWithTheWorld) {
  // YRotation(pi/2) takes model (x, y, z) to (z, y, -x): the quad at model
  // x = -4 lands at eye z = 4, and its model normal +x faces the eye.
  Matrix4 world;
  YRotation(world, 1.5707963267948966);
  device().SetTransform(D3DTRANSFORMSTATE_WORLD, world);
  device().SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  device().SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device().SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DMATERIAL7 m{};
  m.diffuse = {0.3f, 0.2f, 0.1f, 1.0f};
  m.ambient = {0.1f, 0.05f, 0.0f, 1.0f};
  const float e = 0.15f;
  const Vector3 n{1, 0, 0};
  const std::vector<ColorVertex> quad = {
      CV(-kDepth, e, -e, kWhite, n), CV(-kDepth, e, e, kWhite, n), CV(-kDepth, -e, -e, kWhite, n),
      CV(-kDepth, -e, e, kWhite, n)};
  const QImage image = Draw([&](D3DDevice& d) {
    d.SetMaterial(m);
    Strip(d, quad);
  });
  const double diffuse[3] = {0.3, 0.2, 0.1}, ambient[3] = {0.1, 0.05, 0.0};
  const Rgb want = LitColour({0, 0, kDepth}, {0, 0, -1}, diffuse, ambient);
  const Rgb got = PixelAt(image, width_ / 2, height_ / 2);
  EXPECT_TRUE(Near(got, want, 3)) << got << " want " << want;
}

TEST_F(DeviceRender, NoLightMeansAmbientOnlyAndBadLightsAreRefused) {
  D3DLIGHT7 bad = SceneLight();
  bad.attenuation1 = 0.0f;  // no attenuation term at all
  EXPECT_NE(device().SetLight(0, bad), D3D_OK);
  EXPECT_NE(device().SetLight(1, SceneLight()), D3D_OK);
  EXPECT_EQ(device().SetLight(0, SceneLight()), D3D_OK);
  EXPECT_EQ(device().LightEnable(0, false), D3D_OK);
  device().SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  device().SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device().SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DMATERIAL7 m{};
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {1, 0.5f, 0, 1};
  const QImage image = Draw([&](D3DDevice& d) {
    d.SetMaterial(m);
    Strip(d, Quad(-1, -1, 1, 1, kDepth, kWhite));
  });
  EXPECT_TRUE(Near(PixelAt(image, width_ / 2, height_ / 2), {64, 32, 0}, 2))
      << PixelAt(image, width_ / 2, height_ / 2);
}

TEST_F(DeviceRender, DrawingOutsideASceneIsRefused) {
  display().MakeCurrent();
  const std::vector<ColorVertex> q = Quad(-1, -1, 1, 1, kDepth, kRed);
  EXPECT_NE(device().DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_COLORVERTEX, q.data(), 4, 0),
            D3D_OK);
  EXPECT_EQ(device().BeginScene(), D3D_OK);
  EXPECT_NE(device().BeginScene(), D3D_OK);
  EXPECT_EQ(device().DrawPrimitive(2, D3DFVF_COLORVERTEX, q.data(), 4, 0), E_INVALIDARG);
  EXPECT_EQ(device().DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x42, q.data(), 4, 0), E_INVALIDARG);
  EXPECT_EQ(device().EndScene(), D3D_OK);
  EXPECT_NE(device().EndScene(), D3D_OK);
}

// The picture of the frame is the frame the window shows, pixel for pixel,
// also for a frame of several steps: a whole clear, a scene, a clear of one
// rectangle over it, a second scene, text. What was drawn before the whole
// clear is not in it.
// Thousands of draws of one kind make one run; on llvmpipe it goes to GL in
// pieces. Every quad of it is there in its own colour, those at the pieces'
// seams included.
TEST_F(DeviceRender, ALargeRunDrawsEveryTriangle) {
  constexpr int kAcross = 80, kDown = 60;  // 28,800 indices
  constexpr float kSize = 0.1f;            // about 6 pixels at kDepth
  auto colourOf = [](int i, int j) {
    return 0xFF0000C8u | static_cast<uint32_t>(40 + 2 * i) << 16 |
           static_cast<uint32_t>(40 + 3 * j) << 8;
  };
  auto corner = [](int i, float offset) { return (static_cast<float>(i) - offset) * kSize; };
  const QImage image = Draw([&](D3DDevice& d) {
    for (int j = 0; j < kDown; ++j)
      for (int i = 0; i < kAcross; ++i)
        Strip(d, Quad(corner(i, kAcross / 2.0f), corner(j, kDown / 2.0f),
                      corner(i + 1, kAcross / 2.0f), corner(j + 1, kDown / 2.0f), kDepth,
                      colourOf(i, j)));
  });
  EXPECT_EQ(device().LastSceneRuns(), 1);
  int wrong = 0;
  for (int j = 0; j < kDown; ++j)
    for (int i = 0; i < kAcross; ++i) {
      const QPoint centre =
          Px(corner(i, kAcross / 2.0f) + kSize / 2, corner(j, kDown / 2.0f) + kSize / 2);
      const Rgb want{40 + 2 * i, 40 + 3 * j, 200};
      if (!Near(PixelAt(image, centre.x(), centre.y()), want, 1) && ++wrong <= 5)
        ADD_FAILURE() << "quad " << i << ", " << j << ": "
                      << PixelAt(image, centre.x(), centre.y());
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DeviceRender, TheGrabbedPictureIsTheFrameOnTheScreen) {
  display().MakeCurrent();
  device().BeginScene();
  Strip(device(), Quad(-2, -2, 2, 2, kDepth, kGreen));  // cleared away below
  device().EndScene();
  device().Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x202020, 1.0f, 0);
  device().BeginScene();
  Strip(device(), Quad(-1, -1, 1, 1, kDepth, kRed));
  device().EndScene();
  const D3DRECT middle{width_ / 2 - 10, height_ / 2 - 10, width_ / 2 + 10, height_ / 2 + 10};
  device().Clear(1, &middle, D3DCLEAR_TARGET, 0x0000FF, 1.0f, 0);
  device().BeginScene();
  Strip(device(), Quad(0.5f, 0.5f, 1.5f, 1.5f, kDepth - 1.0f, kGreen));
  device().EndScene();
  display().Text().Write(4, 4, 0x808080, QStringLiteral("FPS: 60"));
  display().Flip();
  const QImage grabbed = display().grabFramebuffer();
  ASSERT_EQ(grabbed.size(), QSize(width_, height_));
  EXPECT_TRUE(Near(PixelAt(grabbed, 2, height_ - 2), {0x20, 0x20, 0x20}, 0));
  EXPECT_TRUE(Near(PixelAt(grabbed, width_ / 2, height_ / 2), {0, 0, 255}, 0));

  QCoreApplication::processEvents();
  const QImage screen = display()
                            .screen()
                            ->grabWindow(display().winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), grabbed.size());
  int differing = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      differing += screen.pixel(x, y) != grabbed.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);

  // Grabbed again, it is still the same frame.
  EXPECT_EQ(display().grabFramebuffer(), grabbed);
}

TEST_F(DeviceRender, AKeptPartComesBackUnderTheCameraOnlyForItsKeyAndTheStatesItFound) {
  const char one[] = "one", two[] = "two";
  // A blue quad drawn anew every frame, then the kept red one in front of
  // it, which sets its culling before it draws; reports whether the kept
  // one came back and the bytes the frame handed to GL.
  struct Result {
    QImage image;
    bool cameBack;
    uint64_t bytes;
  };
  auto frame = [&](const char* key, const std::function<void(D3DDevice&)>& inside = nullptr) {
    const uint64_t before = device().UploadedBytes();
    bool cameBack = false;
    QImage image = Draw([&](D3DDevice& d) {
      Strip(d, Quad(-2, -2, 0, 0, kDepth, kBlue));
      cameBack = d.DrawKept(key, sizeof one);
      if (!cameBack) {
        d.BeginKept(key, sizeof one);
        d.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
        if (inside)
          inside(d);
        Strip(d, Quad(-1, -1, 1, 1, kDepth - 1.0f, kRed));
        d.EndKept();
      }
    });
    return Result{image, cameBack, device().UploadedBytes() - before};
  };
  // Each quad's vertices and indices (the kept one's with the row slots of
  // its vertices); the grabbed picture draws the frame's own draws again.
  const uint64_t quadBytes = 4 * sizeof(BatchVertex) + 6 * sizeof(GLuint);
  const uint64_t slotBytes = 4 * sizeof(float);

  const Result first = frame(one);
  EXPECT_FALSE(first.cameBack);
  EXPECT_EQ(first.bytes, 3 * quadBytes + slotBytes);
  EXPECT_TRUE(AnyNear(first.image, Px(-1.5f, -1.5f), {0, 0, 255}));
  EXPECT_TRUE(AnyNear(first.image, Px(-0.5f, -0.5f, kDepth - 1.0f), {255, 0, 0}));

  const Result again = frame(one);
  EXPECT_TRUE(again.cameBack);
  EXPECT_EQ(again.bytes, 2 * quadBytes);
  EXPECT_EQ(again.image, first.image);

  // The culling it found does not matter, since it sets its own first.
  device().SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  EXPECT_TRUE(frame(one).cameBack);

  // Under another world the kept quad moves with the world.
  Matrix4 shifted;
  SetIdentity(shifted);
  shifted.m[3][0] = 1.0f;
  device().SetTransform(D3DTRANSFORMSTATE_WORLD, shifted);
  const Result moved = frame(one);
  EXPECT_TRUE(moved.cameBack);
  EXPECT_TRUE(AnyNear(moved.image, Px(1.5f, 0.5f, kDepth - 1.0f), {255, 0, 0}));
  EXPECT_FALSE(AnyNear(moved.image, Px(-0.5f, 0.5f, kDepth - 1.0f), {255, 0, 0}));
  Matrix4 id;
  SetIdentity(id);
  device().SetTransform(D3DTRANSFORMSTATE_WORLD, id);

  // Another key, or a state it reads as it finds it, records it anew.
  EXPECT_FALSE(frame(two).cameBack);
  EXPECT_TRUE(frame(two).cameBack);
  device().SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME);
  EXPECT_FALSE(frame(two).cameBack);
  device().SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
  EXPECT_FALSE(frame(two).cameBack);
  EXPECT_TRUE(frame(two).cameBack);

  // A part whose calls move the world is drawn but not kept.
  const Result spoilt =
      frame(one, [&](D3DDevice& d) { d.SetTransform(D3DTRANSFORMSTATE_WORLD, id); });
  EXPECT_FALSE(spoilt.cameBack);
  EXPECT_TRUE(AnyNear(spoilt.image, Px(-0.5f, -0.5f, kDepth - 1.0f), {255, 0, 0}));
  EXPECT_FALSE(frame(one).cameBack);
  EXPECT_TRUE(frame(one).cameBack);

  // A second part in one frame draws as always, and keeps nothing.
  const QImage twice = Draw([&](D3DDevice& d) {
    EXPECT_TRUE(d.DrawKept(one, sizeof one));
    EXPECT_FALSE(d.DrawKept(one, sizeof one));
    d.BeginKept(two, sizeof two);
    Strip(d, Quad(-2, -2, 0, 0, kDepth, kBlue));
    d.EndKept();
  });
  EXPECT_TRUE(AnyNear(twice, Px(-1.5f, -1.5f), {0, 0, 255}));
  EXPECT_TRUE(AnyNear(twice, Px(-0.5f, -0.5f, kDepth - 1.0f), {255, 0, 0}));
  EXPECT_TRUE(frame(one).cameBack);
}

TEST_F(DeviceRender, ARingOfRowsDrawsThePixelsOfTheSameDrawsInPlaceAndANewRowSendsOnlyItsOwn) {
  // Rows of blended quads that overlap, so the order shows; each row's quad
  // tilts in depth, and a second quad joins it to the next older row, as
  // the surface's strips do: the oldest row has no older one to join. All
  // draws share one run; the joins come after every row.
  constexpr int32_t kRows = 5;
  device().SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
  device().SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device().SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device().SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  auto depthOf = [](int32_t age) { return kDepth + 0.25f * static_cast<float>(age); };
  const uint32_t colours[] = {0xFF904010u, 0xFF109040u, 0xFF401090u, 0xFF907010u,
                              0xFF107090u, 0xFF905090u, 0xFF50A010u};
  // The row made `made` rows after the first, its quad and its join with z
  // offsets from `depth` (0 for the row's own depth).
  auto rowQuad = [&](int32_t made, float depth) {
    const float x = -1.2f + 0.35f * static_cast<float>(made % kRows);
    std::vector<ColorVertex> q = Quad(x, -0.8f, x + 0.9f, 0.6f, 0.0f, colours[made % 7]);
    q[0].z = q[1].z = depth + -0.1f;
    q[2].z = q[3].z = depth + 0.15f;
    return q;
  };
  auto join = [&](int32_t made, float depth, float older) {
    std::vector<ColorVertex> q = Quad(-1.5f, 0.7f, 1.5f, 0.9f, 0.0f, colours[(made + 3) % 7]);
    q[0].z = q[1].z = depth;
    q[2].z = q[3].z = older;
    return q;
  };
  // The rows made up to `newest`, oldest first, drawn where they are.
  auto inPlace = [&](int32_t newest) {
    return Draw([&](D3DDevice& d) {
      for (int32_t age = kRows - 1; age >= 0; --age)
        Strip(d, rowQuad(newest - age, depthOf(age)));
      for (int32_t age = kRows - 2; age >= 0; --age)
        Strip(d, join(newest - age, depthOf(age), depthOf(age + 1)));
    });
  };
  // The same rows kept in a ring of slots, the newest in slot newest % kRows;
  // with `repeat` the quads of the rows kept before are their kept draws.
  uint64_t bytes = 0;
  bool repeated = true;
  auto inRing = [&](int32_t newest, bool repeat) {
    const uint64_t before = device().UploadedBytes();
    QImage image = Draw([&](D3DDevice& d) {
      d.BeginKept(&newest, sizeof newest);
      for (int32_t slot = 0; slot < kRows; ++slot) {
        const int32_t age = (newest - slot + 2 * kRows) % kRows;
        d.KeptRow(slot, depthOf(age), kRows - 1 - age);
        if (repeat && age > 0 && d.RepeatKeptRow())
          continue;
        repeated = repeated && !(repeat && age > 0);
        Strip(d, rowQuad(newest - age, 0.0f));
      }
      for (int32_t slot = 0; slot < kRows; ++slot) {
        const int32_t age = (newest - slot + 2 * kRows) % kRows;
        const bool joined = age < kRows - 1;
        d.KeptRow(slot, depthOf(age), joined ? 2 * kRows - 2 - age : -1);
        Strip(d, join(newest - age, 0.0f, depthOf(age + 1) - depthOf(age)));
      }
      d.EndKept();
    });
    bytes = device().UploadedBytes() - before;
    return image;
  };
  const size_t quadVertexBytes = 4 * sizeof(BatchVertex);
  for (int32_t newest = kRows - 1; newest < 3 * kRows; ++newest) {
    SCOPED_TRACE(newest);
    const QImage ring = inRing(newest, newest > kRows && newest % 2 == 0);
    if (newest == kRows - 1)
      EXPECT_GT(bytes, 2 * kRows * quadVertexBytes);  // all of it
    else
      EXPECT_LE(bytes, 2 * quadVertexBytes);  // the new row and its join
    EXPECT_EQ(ring, inPlace(newest));
  }
  EXPECT_TRUE(repeated);
  // Lit, the kept rows' colours would be others: they are drawn anew.
  device().SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  Draw([&](D3DDevice& d) {
    d.BeginKept("lit", 4);
    d.KeptRow(0, depthOf(0), 0);
    EXPECT_FALSE(d.RepeatKeptRow());
    d.EndKept();
  });
}

}  // namespace
}  // namespace zorvane

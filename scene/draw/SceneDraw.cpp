// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/SceneDraw.h"

#include <algorithm>
#include <cfenv>

#include "scene/Camera.h"
#include "scene/Columns.h"
#include "scene/draw/HistoryDraw.h"

namespace zorvane {

namespace {

// The floating-point environment's default: every exception masked, round
// to nearest; set around the device's scene.
void ResetFloatingPoint() {
  // This also clears exception flags already raised, so DrawScene starts the scene, and leaves it,
  // with none pending.
  std::fesetenv(FE_DFL_ENV);
}

}  // namespace

// columnVertices is scratch that each call overwrites from the start, so it needs room for
// kColumnFaceCount * kColumnFaceVertices entries and keeps nothing between columns.
void DrawColumn(D3DDevice& device, uint32_t colour, float x, float z, float height,
                int32_t primitiveType, int32_t widthKnob, Vertex* columnVertices) {
  const D3DMATERIAL7 material = ColumnMaterial(colour);
  BuildColumn(columnVertices, x, z, ColumnWidth(widthKnob), height);
  device.SetMaterial(material);
  for (int32_t face = 0; face < kColumnFaceCount; ++face)
    device.DrawPrimitive(primitiveType, D3DFVF_VERTEX, columnVertices + face * kColumnFaceVertices,
                         kColumnFaceVertices, 0);
}

void DrawColumns(D3DDevice& device, const SpectrumState& state, const SceneControls& controls,
                 Vertex* columnVertices) {
  // With transparency the far faces show through the near ones, so they must not be culled.
  // DrawSurface sets the same three states differently, so each of the two sets them anew before
  // drawing.
  device.SetRenderState(D3DRENDERSTATE_CULLMODE,
                        controls.Transparency ? D3DCULL_NONE : D3DCULL_CCW);
  device.SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device.SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  const float bandOffset = GridCentreOffset(state.GridBands);
  const float rowOffset = GridCentreOffset(state.GridRows);
  const BandOrder order = ColumnBandOrder(controls.TurnKnob, state.GridBands);
  // The order matters when DrawScene has switched the depth test off: what is drawn later then
  // blends over what is there already, so rows run from the oldest to row 0.
  for (int32_t row = state.GridRows - 1; row >= 0; --row) {
    // The test for the last band comes after drawing, because the step may run either way. The
    // order must therefore reach last from first in whole steps; when the two are equal, one band
    // is drawn.
    for (int32_t band = order.first;; band += order.step) {
      float height;
      const uint32_t colour = state.ColumnCell(band, row, height);
      DrawColumn(device, SwapRedBlue(colour), static_cast<float>(band) - bandOffset,
                 static_cast<float>(row) - rowOffset, height,
                 state.RowPrimitiveTypes[static_cast<size_t>(row)], controls.WidthKnob,
                 columnVertices);
      if (band == order.last)
        break;
    }
  }
}

void DrawStrip(const TD3DColorPlane& plane, D3DDevice& device, int32_t primitiveType, int32_t s) {
  // A strip joins two neighbouring rows of points, so a plane of Height 5 has strips 0 to 3, and
  // one of Height below 2 has none.
  if (s < 0 || s > plane.Height - 2)
    return;
  device.DrawPrimitive(primitiveType, D3DFVF_COLORVERTEX, plane.Strip(s),
                       static_cast<uint32_t>(plane.StripVertexCount()), 0);
}

void DrawSurface(D3DDevice& device, const TD3DColorPlane& plane, const SpectrumState& state) {
  device.SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  device.SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // The count comes from the state, not the plane; DrawStrip's own range check skips strips the
  // plane lacks if their sizes differ. With 8 grid rows the loop starts at strip 6.
  for (int32_t s = state.GridRows - 2; s >= 0; --s)
    DrawStrip(plane, device, state.RowPrimitiveTypes[static_cast<size_t>(s)], s);
}

void ApplyRendererStates(D3DDevice& device, const SceneControls& controls) {
  device.SetRenderState(D3DRENDERSTATE_FILLMODE, FillModeFor(controls.Wireframe));
  device.SetRenderState(D3DRENDERSTATE_LIGHTING, SwitchFor(controls.Lighting));
  device.SetRenderState(D3DRENDERSTATE_SHADEMODE, ShadeModeFor(controls.FlatShading));
  // This only switches blending on or off; the factors it uses are set by DrawScene in each frame.
  device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, SwitchFor(controls.Transparency));
}

HRESULT ApplyViewport(D3DDevice& device) {
  D3DVIEWPORT7 v = ViewportFor(static_cast<uint32_t>(device.SurfaceWidth()),
                               static_cast<uint32_t>(device.SurfaceHeight()));
  return device.SetViewport(v);
}

HRESULT ApplyProjection(D3DDevice& device, double s) {
  return device.SetTransform(D3DTRANSFORMSTATE_PROJECTION,
                             ProjectionMatrix(s, device.SurfaceWidth(), device.SurfaceHeight()));
}

HRESULT ApplyCamera(D3DDevice& device, const SceneControls& controls, float distanceOffset) {
  return device.SetTransform(D3DTRANSFORMSTATE_WORLD,
                             CameraWorldMatrix(controls.TiltKnob, controls.TurnKnob,
                                               controls.DistanceKnob, distanceOffset));
}

HRESULT ApplyLight(D3DDevice& device) {
  // The ambient is set before the light can fail, so it stays in force even when an error is
  // returned.
  device.SetRenderState(D3DRENDERSTATE_AMBIENT, kSceneAmbient);
  const HRESULT result = device.SetLight(0, SceneLight());
  if (result != D3D_OK)
    return result;
  return device.LightEnable(0, true);
}

D3DMATERIAL7 SurfaceMaterial() {
  // The empty braces zero what is not set below, so the surface material has no specular or
  // emissive part.
  D3DMATERIAL7 m{};
  m.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  m.ambient = {0.1f, 0.1f, 0.1f, 0.0f};
  return m;
}

float HeightScaleFor(const SceneControls& controls) {
  // Dividing by a floating 200.0 keeps the fraction whatever the knob's type: 100 gives 0.5.
  return static_cast<float>(controls.HeightKnob / 200.0);
}

void DrawScene(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
               const SceneControls& controls, uint32_t backgroundColor, Vertex* columnVertices) {
  ApplyCamera(device, controls, state.DistanceOffset);
  const D3DRECT whole{0, 0, device.SurfaceWidth(), device.SurfaceHeight()};
  // The depth flag is passed only when the device has such a buffer, since Direct3D fails a clear
  // that names a missing one. 1.0 is the far end of the viewport's depth range.
  device.Clear(1, &whole, D3DCLEAR_TARGET | (device.HasDepthBuffer() ? D3DCLEAR_ZBUFFER : 0u),
               backgroundColor, 1.0f, 0);
  // The blend is source * factor + target * (1 - source). With factor one, any colour over white
  // gives s + 1 - s = 1 and vanishes; with the source colour as factor, 0.5 over white gives 0.25
  // + 0.5 = 0.75 and stays visible.
  device.SetRenderState(D3DRENDERSTATE_SRCBLEND,
                        controls.WhiteBackground ? D3DBLEND_SRCCOLOR : D3DBLEND_ONE);
  device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  const D3DMATERIAL7 surfaceMaterial = SurfaceMaterial();

  ResetFloatingPoint();
  device.BeginScene();
  // Without the depth test hidden faces also add their colour, which transparency needs; the
  // picture then depends on the drawing order.
  device.SetRenderState(D3DRENDERSTATE_ZENABLE, controls.Transparency ? D3DZB_FALSE : D3DZB_TRUE);
  DrawHistory(device, state, surface, controls, surfaceMaterial, columnVertices);
  device.EndScene();
  ResetFloatingPoint();
}

}  // namespace zorvane

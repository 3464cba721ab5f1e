// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scene's drawing through the device: the columns of the history grid,
// the strips of the coloured surface, and the camera, light, viewport,
// projection and renderer states that reach the device.
//
// GUI thread, inside the frame or the display's initialise-surface event, with
// the device's context current.

#include <cstdint>

#include "audio/SpectrumState.h"
#include "platform/d3d/D3DDevice.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"

namespace zorvane {

// The main window's scratch geometry: the column being drawn uses the first
// 16 entries.
inline constexpr int32_t kColumnScratchVertices = 48;

// Every column of the grid in use, oldest row first and, within a row, in the
// band order of the turn knob: cull counter-clockwise (none with
// transparency), material sources from the material, one material and four
// faces per column in its row's primitive type.
void DrawColumns(D3DDevice& device, const SpectrumState& state, const SceneControls& controls,
                 Vertex* columnVertices);

// One column at (x, z) of the given height, its material from `colour`
// (already passed through SwapRedBlue), drawn in `primitiveType` (its row's).
void DrawColumn(D3DDevice& device, uint32_t colour, float x, float z, float height,
                int32_t primitiveType, int32_t widthKnob, Vertex* columnVertices);

// Strip s of the plane as one primitive of the given type; nothing for s
// beyond the last strip.
void DrawStrip(const TD3DColorPlane& plane, D3DDevice& device, int32_t primitiveType, int32_t s);

// The surface from the oldest strip to the newest, in vertex colours, both
// sides, over the state's grid rows; strip s takes row s's primitive type.
void DrawSurface(D3DDevice& device, const TD3DColorPlane& plane, const SpectrumState& state);

// The device states of the renderer state window's check boxes: fill mode,
// lighting, shade mode, alpha blending.
inline uint32_t FillModeFor(bool wireframe) {
  return wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
}
inline uint32_t ShadeModeFor(bool flat) {
  return flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
}
inline uint32_t SwitchFor(bool on) {
  return on ? 1u : 0u;
}
// All four from `controls`, as the window's ApplyStates sends them.
void ApplyRendererStates(D3DDevice& device, const SceneControls& controls);

// Viewport over the whole surface, depth 0 .. 1.
HRESULT ApplyViewport(D3DDevice& device);
// The perspective projection at scale s, in proportion on the device's
// surface (ProjectionMatrix).
HRESULT ApplyProjection(D3DDevice& device, double s);
// The world transform from the view knobs and the grid's distance offset.
HRESULT ApplyCamera(D3DDevice& device, const SceneControls& controls, float distanceOffset);
// Global ambient and light 0; 0 on success, else the failing call's code (the
// light is then not enabled).
HRESULT ApplyLight(D3DDevice& device);

// The surface material of every frame: white diffuse, 0.1 ambient.
D3DMATERIAL7 SurfaceMaterial();
// HeightScale from the height knob, as every frame sets it first.
float HeightScaleFor(const SceneControls& controls);
// The 3D part of a frame, with the context current, on any device that draws
// the scene (the display's, or the video render's offscreen one), over the
// whole of its surface: camera, clear, blend factors, and inside one scene
// the columns and `surface` (the surface mesh shown, or none).
void DrawScene(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
               const SceneControls& controls, uint32_t backgroundColor, Vertex* columnVertices);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 3D device the scene draws through, over OpenGL 3.3 core: clear,
// viewport, world and projection transforms, one point light with the global
// ambient, material, render states and DrawPrimitive for point lists, line
// strips and triangle strips of the two vertex formats, inside BeginScene /
// EndScene.
//
// One shader program gives the fixed-function result the scene relies on:
// per-vertex lighting (emissive + ambient source x (global ambient + light
// ambient x att) + diffuse source x light diffuse x max(N.L, 0) x att, with
// att = 1 / (a0 + a1 d + a2 d^2) and no light beyond its range), material or
// vertex colours as the material sources say, white for an unlit vertex
// without a colour, Gouraud or flat with the first vertex's colour, solid,
// wireframe or point fill, culling, z on or off with depth 0 .. 1, blending.
// Specular lighting is never on (the scene does not enable it).
//
// Draws are collected between BeginScene and EndScene into one vertex buffer
// and one index buffer per scene and issued as one indexed draw per run of
// draws of the same primitive type and render state, in the order they were
// made: strips become lists of their triangles (first vertex first, winding
// kept) or of their line segments. Material changes travel with the
// vertices, so they do not split runs. On llvmpipe a large run goes to GL in
// pieces with a flush after each, so that its threads start rasterising
// while the rest is set up; each flush's fence (and the frame's last, at
// EndFrame) is held until its threads are done with it (RasterFences.h).
//
// A part of the scene can be kept on the GPU from frame to frame (BeginKept
// .. EndKept, then DrawKept): drawn again, it hands GL no vertex nor index,
// only the uniforms of the transforms, and gives the same pixels as drawing
// the same calls anew.
//
// The device keeps what the frame shown last was made of (its clears and its
// scenes' batches, until the next frame begins or a clear of the whole target
// makes everything before it invisible), so that DrawShownFrame can draw the
// same pixels again into another framebuffer: the picture of the frame on
// the screen, without copying every frame.
//
// The render states and their checks live in DeviceState.h, the batching in
// DrawBatch.h, the shader program and each run's GL state in D3DProgram.h.
//
// Not thread safe: GUI thread, with the device's GL context current for every
// call (the display makes it current around its events and the frame).

#include <QtGui/qopengl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d/D3DProgram.h"
#include "platform/d3d/D3DRecords.h"
#include "platform/d3d/D3DTypes.h"
#include "platform/d3d/DeviceState.h"
#include "platform/d3d/DrawBatch.h"
#include "platform/d3d/RasterFences.h"

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

namespace zorvane {

class D3DDevice {
 public:
  // Builds the program, buffers and vertex layout in `context`, which must be
  // current. `framebuffer` is the GL framebuffer the device draws into;
  // `hasDepthBuffer` whether it has a depth attachment. Throws DeviceError.
  D3DDevice(QOpenGLContext* context, GLuint framebuffer, bool hasDepthBuffer);
  ~D3DDevice();

  D3DDevice(const D3DDevice&) = delete;
  D3DDevice& operator=(const D3DDevice&) = delete;

  // Frees the GL objects; the context must be current. Called before the
  // context goes away; later calls draw nothing.
  void ReleaseResources();

  // The size of the surface in pixels, and the framebuffer to draw into
  // (both may change when the display resizes).
  void SetSurface(int32_t width, int32_t height, GLuint framebuffer);
  int32_t SurfaceWidth() const { return width_; }
  int32_t SurfaceHeight() const { return height_; }
  GLuint Framebuffer() const { return framebuffer_; }
  bool HasDepthBuffer() const { return hasDepth_; }

  HRESULT BeginScene();
  HRESULT EndScene();
  HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour, float z,
                uint32_t stencil);
  HRESULT SetViewport(const D3DVIEWPORT7& viewport);
  HRESULT SetTransform(int32_t state, const Matrix4& matrix);
  HRESULT SetLight(uint32_t index, const D3DLIGHT7& light);
  HRESULT LightEnable(uint32_t index, bool enable);
  HRESULT SetMaterial(const D3DMATERIAL7& material);
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
  // The value last set for a render state (its default before that);
  // E_INVALIDARG and *value unchanged for a state the device does not keep.
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const;
  // Inside a scene only. `format` is D3DFVF_VERTEX (Vertex records) or
  // D3DFVF_COLORVERTEX (ColorVertex records); `vertices` holds `count` of them.
  HRESULT DrawPrimitive(int32_t primitiveType, uint32_t format, const void* vertices,
                        uint32_t count, uint32_t flags);

  // Kept draws. The caller names a part of the scene by a key: bytes that
  // describe everything its calls between BeginKept and EndKept are made of
  // (their vertices, primitive types, materials and the render states they
  // set); equal keys promise equal calls.
  //
  // Inside a scene, when the part kept was recorded under a key equal to
  // `key` and from the same render states and material (the transforms,
  // viewport and light may differ), DrawKept draws it again under the
  // current ones, leaves the render states and material as its calls left
  // them, and returns true; otherwise it draws nothing and returns false.
  // (A state or the material the calls set before their first draw need not
  // match.)
  bool DrawKept(const void* key, size_t keyBytes);
  // Inside a scene: the calls up to EndKept draw as always, and are kept
  // under `key` in place of the part kept before. A change of transform,
  // viewport or light among them, or a second part in one frame, keeps
  // nothing (the calls still draw). EndScene ends a part left open.
  void BeginKept(const void* key, size_t keyBytes);
  // Between BeginKept and EndKept: the draws that follow are row `slot`
  // (0 .. kMostBatchRows - 1) of a ring of rows, their z an offset from
  // `depth`, drawn at `place` among the part's draws (ascending: places
  // that grow in the order meant for the whole part keep it whatever the
  // rows' primitive types; a negative place is kept but not drawn). A part
  // recorded again with as many vertices and indices and the same row slots
  // as the part kept before hands GL only the vertices and indices that
  // changed, none of those not drawn: a row that stays in its slot while its
  // depth and place change costs nothing, and one whose primitive type
  // changes costs its own indices.
  void KeptRow(int32_t slot, float depth, int32_t place);
  // After KeptRow: in place of drawing them again, the draws of the kept
  // part's row that had the place in its order of rows this one has now
  // (its n-th KeptRow), where they were of the same slot and made under the
  // lighting and material sources now; costs a copy, and nothing to GL
  // where they end in the same place. The caller promises they are the
  // draws it would make. False, drawing nothing, where they cannot be.
  bool RepeatKeptRow();
  void EndKept();
  // The key of the part in the kept buffers (which may no longer be drawn
  // again); nullptr and 0 bytes when there is none.
  const unsigned char* KeptKey(size_t& keyBytes) const {
    keyBytes = keptInBuffers_ ? keptKey_.size() : 0;
    return keptInBuffers_ ? keptKey_.data() : nullptr;
  }
  // Forgets the kept part: the next one recorded goes to GL whole.
  void DropKept();
  // Bytes of vertices and indices handed to GL so far: every frame's own
  // draws, and a kept part once when it is recorded.
  uint64_t UploadedBytes() const { return program_ ? program_->UploadedBytes() : 0; }

  // The frame drawn since the last EndFrame is the one on the screen now
  // (called before the swap).
  void EndFrame();
  // Draws the frame last ended again into `framebuffer`, which has the
  // surface's size and a depth buffer; false if there is none.
  bool DrawShownFrame(GLuint framebuffer);

  // Number of runs the last EndScene drew (the kept part's by places), each
  // one indexed draw (on a
  // software renderer that rasterises only when flushed, a large one goes to
  // GL in pieces); for tests and the benchmark.
  int32_t LastSceneRuns() const { return lastSceneRuns_; }
  // The indices of each piece but the last that a run of `indexCount`
  // indices goes to GL in (all of them where a run stays one draw).
  size_t PieceIndices(size_t indexCount) const;

  // Calls `watcher` once with the next batch the device draws (a scene's
  // own draws as they are flushed, or a kept part), before it is drawn, with
  // the pipelines it is drawn with (the frame benchmark copies it from
  // there).
  void WatchNextScene(std::function<void(const DrawBatch&)> watcher) {
    sceneWatcher_ = std::move(watcher);
  }
  // The GL program the device draws with; nullptr once released.
  D3DProgram* Program() { return released_ ? nullptr : program_.get(); }

 private:
  // One step of the frame as it was drawn: a clear, or the runs
  // [firstRun, endRun) of the frame's batch or of the kept part.
  struct FrameStep {
    bool clear;
    bool kept;
    uint32_t flags, colour;
    float z;
    size_t firstRect, rectCount;  // into clearRects_
    size_t firstRun, endRun;
  };

  void Flush();
  void MarkChanged();
  // A transform, the viewport or the light changed.
  void FrameStateChanged();
  void StartFrameIfEnded();
  void ForgetFrame();
  void ClearNow(const FrameStep& step);
  void DrawRuns(const DrawBatch& batch, D3DProgram::Buffers buffers, size_t firstRun, size_t endRun,
                bool upload);
  void UploadKept();
  void DrawKeptRuns();
  void WatchBatch(const DrawBatch& batch);

  // The render states as 32-bit words, in the order of their fields.
  using StateWords = std::array<uint32_t, sizeof(RenderStates) / sizeof(uint32_t)>;
  static_assert(sizeof(StateWords) == sizeof(RenderStates));

  // What the calls of a kept part started from and left behind.
  struct KeptState {
    RenderStates states;
    D3DCOLORVALUE emissive;
    D3DMATERIAL7 material;
    // The same, but for the states whose word in `overwritten` is all ones
    // and, with `materialOverwritten`, the material.
    bool Matches(const KeptState& other, const StateWords& overwritten,
                 bool materialOverwritten) const;
  };
  KeptState CurrentKeptState() const { return {current_.states, current_.emissive, material_}; }

  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  GLuint framebuffer_ = 0;
  bool hasDepth_ = false;
  int32_t width_ = 0, height_ = 0;
  bool released_ = false;

  std::unique_ptr<D3DProgram> program_;
  Pipeline current_;
  D3DMATERIAL7 material_{};
  bool inScene_ = false;

  DrawBatch batch_;
  std::vector<FrameStep> frame_;
  std::vector<D3DRECT> clearRects_;
  size_t flushedRuns_ = 0;
  bool frameEnded_ = false;
  int32_t sceneRuns_ = 0, lastSceneRuns_ = 0;
  size_t mostPieces_ = 1;  // the most GL draws one run goes in
  // On llvmpipe, every flush goes through here, so that its fences are not
  // freed while its threads still use them (RasterFences.h).
  std::unique_ptr<RasterFences> rasterFences_;
  void FlushToRasteriser();

  DrawBatch keptBatch_;  // in the kept buffers while keptInBuffers_
  DrawBatch keptNext_;   // recorded between BeginKept and EndKept
  bool keptInBuffers_ = false;
  std::vector<unsigned char> keptKey_;
  KeptState keptFrom_{}, keptLeft_{};
  bool keptValid_ = false;    // keptBatch_ is in the kept buffers under keptKey_
  bool recording_ = false;    // between BeginKept and EndKept
  bool keptSpoiled_ = false;  // a transform, viewport or light changed while recording
  bool keptInFrame_ = false;  // frame_ draws the kept part
  // What the kept calls set before their first draw, so that they never
  // drew with it as they found it: states as all-ones fields, the material.
  bool keptDrawn_ = false;
  StateWords keptOverwritten_{};
  bool keptMaterialOverwritten_ = false;
  std::function<void(const DrawBatch&)> sceneWatcher_;
};

}  // namespace zorvane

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
// and one index buffer per frame and issued as one indexed draw per run of
// draws of the same primitive type and render state, in the order they were
// made: strips become lists of their triangles (first vertex first, winding
// kept) or of their line segments. Material changes travel with the
// vertices, so they do not split runs.
//
// Not thread safe: GUI thread, with the device's GL context current for every
// call (the display makes it current around its events and the frame).

#include <QtGui/qopengl.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/d3d/D3DRecords.h"
#include "platform/d3d/D3DTypes.h"

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

namespace zorvane {

// The context cannot carry the device (no OpenGL 3.3 core, or the shader
// program does not build).
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

  // Number of GL draw calls the last EndScene issued (for tests and the
  // benchmark).
  int32_t LastSceneGLDraws() const { return lastSceneDraws_; }

  // The render state and transform of everything drawn in one run.
  struct Pipeline {
    Matrix4 world, projection;
    D3DVIEWPORT7 viewport;
    D3DLIGHT7 light;
    bool lightSet = false, lightEnabled = false;
    D3DCOLORVALUE emissive{};
    uint32_t zEnable = D3DZB_TRUE, fillMode = D3DFILL_SOLID, shadeMode = D3DSHADE_GOURAUD;
    uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, cullMode = D3DCULL_CCW;
    uint32_t alphaBlend = 0, lighting = 1, ambient = 0;
    bool operator==(const Pipeline&) const;
  };

  // One vertex as the shader reads it: position, normal, and the colours the
  // material sources chose (diffuse with alpha, ambient).
  struct BatchVertex {
    float x, y, z, nx, ny, nz;
    float diffuse[4];
    float ambient[3];
  };

  // What one scene handed to GL: the batch vertices and, per run, its
  // render state, mode and draw ranges.
  struct SceneCapture {
    struct Run {
      Pipeline pipeline;
      GLenum mode;
      size_t firstIndex, indexCount;
    };
    std::vector<BatchVertex> vertices;
    std::vector<GLuint> indices;
    std::vector<Run> runs;
  };
  // Copies the next scene into *capture as it is flushed.
  void CaptureNextScene(SceneCapture* capture) { capture_ = capture; }
  // Draws a captured scene by the plainest path: one upload, one multi-draw
  // per run. The frame benchmark's reference; nothing else uses it.
  void DrawCaptured(const SceneCapture& capture);

 private:
  struct Run {
    int32_t primitiveType;
    GLenum mode;        // GL_POINTS, GL_LINES or GL_TRIANGLES
    size_t pipeline;    // index into pipelines_
    size_t firstIndex;  // into indices_
    size_t indexCount;
  };

  void BuildProgram();
  void Flush();
  // Grows only, never shrinks or clears its storage, so a frame's batch
  // allocates nothing once the first frames have sized it.
  template <class T>
  struct Arena {
    std::vector<T> storage;
    size_t size = 0;
    T* Grow(size_t n) {
      if (size + n > storage.size())
        storage.resize(std::max(size + n, storage.size() * 2));
      T* p = storage.data() + size;
      size += n;
      return p;
    }
  };

  void Upload(const BatchVertex* vertices, size_t vertexCount, const GLuint* indices,
              size_t indexCount);
  void AppendIndices(int32_t primitiveType, GLuint first, uint32_t count);
  void ClearBatch();
  void RestoreSharedState();
  void ApplyPipeline(const Pipeline& p);
  void BindDrawing();
  void MarkChanged();
  template <class V>
  void Record(const V* v, uint32_t count, bool hasColours);

  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  GLuint framebuffer_ = 0;
  bool hasDepth_ = false;
  int32_t width_ = 0, height_ = 0;
  bool released_ = false;

  GLuint program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  size_t vboBytes_ = 0, eboBytes_ = 0;
  struct Uniforms {
    GLint world, normalMatrix, projection, lighting, lightOn, lightPosition, lightDiffuse,
        lightAmbient, attenuation, range, globalAmbient, emissive, flatShade, pixelCentre;
  } u_{};

  Pipeline current_;
  D3DMATERIAL7 material_{};
  uint32_t diffuseSource_ = D3DMCS_COLOR1, ambientSource_ = D3DMCS_MATERIAL;
  bool inScene_ = false;
  bool pipelineChanged_ = true;

  Arena<BatchVertex> vertices_;
  std::vector<Pipeline> pipelines_;
  std::vector<Run> runs_;
  Arena<GLuint> indices_;
  int32_t sceneDraws_ = 0, lastSceneDraws_ = 0;
  SceneCapture* capture_ = nullptr;
};

}  // namespace zorvane

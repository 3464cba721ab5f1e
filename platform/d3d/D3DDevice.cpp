#include "platform/d3d/D3DDevice.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <algorithm>
#include <cstring>
#include <string>

namespace zorvane {

namespace {

bool Same(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

D3DDevice::D3DDevice(QOpenGLContext* context, GLuint framebuffer, bool hasDepthBuffer)
    : framebuffer_(framebuffer), hasDepth_(hasDepthBuffer) {
  const QSurfaceFormat format = context->format();
  if (format.version() < qMakePair(3, 3))
    throw DeviceError("OpenGL 3.3 is not available (the context offers " +
                      std::to_string(format.majorVersion()) + "." +
                      std::to_string(format.minorVersion()) + ")");
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
  if (gl_ == nullptr || !gl_->initializeOpenGLFunctions())
    throw DeviceError("OpenGL 3.3 core functions are not available");

  program_ = std::make_unique<D3DProgram>(gl_);

  SetIdentity(current_.world);
  SetIdentity(current_.projection);
  current_.viewport = {0, 0, 0, 0, 0.0f, 1.0f};
  current_.light = {};
  current_.states.zEnable = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
}

D3DDevice::~D3DDevice() {
  if (!released_ && QOpenGLContext::currentContext() != nullptr)
    ReleaseResources();
}

void D3DDevice::ReleaseResources() {
  if (released_)
    return;
  released_ = true;
  if (program_ != nullptr)
    program_->Release();
}

void D3DDevice::SetSurface(int32_t width, int32_t height, GLuint framebuffer) {
  width_ = width;
  height_ = height;
  framebuffer_ = framebuffer;
}

void D3DDevice::MarkChanged() {
  batch_.PipelineChanged();
}

HRESULT D3DDevice::BeginScene() {
  if (inScene_ || released_)
    return D3DERR_INVALIDCALL;
  inScene_ = true;
  sceneDraws_ = 0;
  return D3D_OK;
}

HRESULT D3DDevice::EndScene() {
  if (!inScene_)
    return D3DERR_INVALIDCALL;
  Flush();
  inScene_ = false;
  lastSceneDraws_ = sceneDraws_;
  return D3D_OK;
}

HRESULT D3DDevice::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour,
                         float z, uint32_t /*stencil*/) {
  if (released_)
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !hasDepth_)
    return D3DERR_INVALIDCALL;
  if (count > 0 && rects == nullptr)
    return E_INVALIDARG;
  Flush();  // what was drawn before the clear stays underneath it
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glDepthMask(GL_TRUE);
  float r[3];
  UnpackColour(colour, r, 3);
  // The frame has no alpha of its own: it is cleared opaque and drawing
  // leaves alpha alone, so the window shows the frame as it is.
  gl_->glClearColor(r[0], r[1], r[2], 1.0f);
  gl_->glClearDepth(z);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET)
    mask |= GL_COLOR_BUFFER_BIT;
  if (flags & D3DCLEAR_ZBUFFER)
    mask |= GL_DEPTH_BUFFER_BIT;
  gl_->glEnable(GL_SCISSOR_TEST);
  const D3DRECT whole{0, 0, width_, height_};
  for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
    const D3DRECT& rc = count ? rects[i] : whole;
    const int32_t x1 = std::clamp(rc.x1, 0, width_), x2 = std::clamp(rc.x2, 0, width_);
    const int32_t y1 = std::clamp(rc.y1, 0, height_), y2 = std::clamp(rc.y2, 0, height_);
    if (x2 <= x1 || y2 <= y1)
      continue;
    gl_->glScissor(x1, height_ - y2, x2 - x1, y2 - y1);
    gl_->glClear(mask);
  }
  gl_->glDisable(GL_SCISSOR_TEST);
  return D3D_OK;
}

HRESULT D3DDevice::SetViewport(const D3DVIEWPORT7& v) {
  if (v.minZ < 0.0f || v.maxZ > 1.0f || v.minZ > v.maxZ)
    return E_INVALIDARG;
  current_.viewport = v;
  MarkChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetTransform(int32_t state, const Matrix4& m) {
  switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
      current_.world = m;
      break;
    case D3DTRANSFORMSTATE_PROJECTION:
      current_.projection = m;
      break;
    case D3DTRANSFORMSTATE_VIEW: {
      // The scene keeps the view transform at identity; a device that folded
      // another view into the world would light differently, so refuse it.
      Matrix4 id;
      SetIdentity(id);
      return Same(&m, &id, sizeof m) ? D3D_OK : E_INVALIDARG;
    }
    default:
      return E_INVALIDARG;
  }
  MarkChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetLight(uint32_t index, const D3DLIGHT7& light) {
  if (index != 0 || !ValidLight(light))
    return E_INVALIDARG;
  current_.light = light;
  current_.lightSet = true;
  MarkChanged();
  return D3D_OK;
}

HRESULT D3DDevice::LightEnable(uint32_t index, bool enable) {
  if (index != 0 || !current_.lightSet)
    return D3DERR_INVALIDCALL;
  current_.lightEnabled = enable;
  MarkChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetMaterial(const D3DMATERIAL7& material) {
  material_ = material;
  if (!Same(&current_.emissive, &material.emissive, sizeof material.emissive)) {
    current_.emissive = material.emissive;
    MarkChanged();
  }
  return D3D_OK;
}

HRESULT D3DDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  const RenderStateRow* row = FindRenderState(state);
  uint32_t stored = 0;
  if (row == nullptr || !StoredRenderState(*row, value, stored))
    return E_INVALIDARG;
  if (row->field == &RenderStates::zEnable && !hasDepth_)
    stored = D3DZB_FALSE;  // nothing to test against
  uint32_t& field = current_.states.*row->field;
  if (field != stored) {
    field = stored;
    if (row->perRun)
      MarkChanged();
  }
  return D3D_OK;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
  const RenderStateRow* row = FindRenderState(state);
  if (row == nullptr)
    return E_INVALIDARG;
  *value = current_.states.*row->field;
  return D3D_OK;
}

HRESULT D3DDevice::DrawPrimitive(int32_t primitiveType, uint32_t format, const void* vertices,
                                 uint32_t count, uint32_t /*flags*/) {
  if (!inScene_)
    return D3DERR_INVALIDCALL;
  GLenum mode;
  if (!ListModeOf(primitiveType, mode) || vertices == nullptr)
    return E_INVALIDARG;
  if (format != D3DFVF_VERTEX && format != D3DFVF_COLORVERTEX)
    return E_INVALIDARG;
  if (count == 0)
    return D3D_OK;
  batch_.Add(primitiveType, mode, format, vertices, count, current_, material_);
  return D3D_OK;
}

void D3DDevice::Flush() {
  if (batch_.Empty() || released_) {
    batch_.Clear();
    return;
  }
  if (sceneWatcher_) {
    const std::function<void(const DrawBatch&)> watcher = std::move(sceneWatcher_);
    sceneWatcher_ = nullptr;
    watcher(batch_);
  }
  program_->BindDrawing(framebuffer_);
  program_->Upload(batch_.Vertices(), batch_.VertexCount(), batch_.Indices(), batch_.IndexCount());
  size_t applied = SIZE_MAX;
  for (const BatchRun& run : batch_.Runs()) {
    if (run.indexCount == 0)
      continue;
    if (run.pipeline != applied) {
      program_->ApplyPipeline(batch_.Pipelines()[run.pipeline], height_);
      applied = run.pipeline;
    }
    program_->DrawRun(run.mode, run.firstIndex, run.indexCount);
    ++sceneDraws_;
  }
  program_->RestoreSharedState(width_, height_);
  batch_.Clear();
}

}  // namespace zorvane

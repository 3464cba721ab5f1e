#include "platform/d3d/D3DDevice.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/d3d/StripIndices.h"

namespace zorvane {

namespace {

// Points are row vectors (p' = p x M) and matrices row-major, so handing a
// Matrix4 to GL untransposed gives the column-major matrix G = M^T with
// G * p = p x M.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 diffuseSource;
layout(location = 3) in vec3 ambientSource;

uniform mat4 world;
uniform mat3 normalMatrix;
uniform mat4 projection;
uniform bool lighting;
uniform bool lightOn;
uniform vec3 lightPosition;
uniform vec3 lightDiffuse;
uniform vec3 lightAmbient;
uniform vec3 attenuation;
uniform float range;
uniform vec3 globalAmbient;
uniform vec4 emissive;
uniform vec2 pixelCentre;

out vec4 smoothColour;
flat out vec4 flatColour;

void main() {
  vec4 eye = world * vec4(position, 1.0);
  vec4 clip = projection * eye;
  // Depth runs 0 .. 1 over clip z 0 .. w; GL clips and maps -w .. w. Pixel
  // centres lie on whole screen coordinates, half a pixel from GL's.
  gl_Position = vec4(clip.xy + pixelCentre * clip.w, 2.0 * clip.z - clip.w, clip.w);

  vec4 colour;
  if (lighting) {
    vec3 c = emissive.rgb + ambientSource * globalAmbient;
    if (lightOn) {
      vec3 toLight = lightPosition - eye.xyz;
      float d = length(toLight);
      if (d <= range) {
        float att = 1.0 / (attenuation.x + attenuation.y * d + attenuation.z * d * d);
        vec3 n = normalMatrix * normal;
        float diffuse = max(dot(n, toLight / d), 0.0);
        c += (ambientSource * lightAmbient + diffuseSource.rgb * lightDiffuse * diffuse) * att;
      }
    }
    colour = vec4(clamp(c, 0.0, 1.0), clamp(diffuseSource.a, 0.0, 1.0));
  } else {
    colour = diffuseSource;
  }
  smoothColour = colour;
  flatColour = colour;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec4 smoothColour;
flat in vec4 flatColour;
uniform bool flatShade;
out vec4 fragment;
void main() { fragment = flatShade ? flatColour : smoothColour; }
)";

// The GL list mode a primitive type is drawn as; false for a type the
// device does not draw (GL_POINTS is 0, so no mode value can mean "none").
bool ModeOf(int32_t primitiveType, GLenum& mode) {
  switch (primitiveType) {
    case D3DPT_POINTLIST:
      mode = GL_POINTS;
      return true;
    case D3DPT_LINESTRIP:
      mode = GL_LINES;
      return true;
    case D3DPT_TRIANGLESTRIP:
      mode = GL_TRIANGLES;
      return true;
    default:
      return false;
  }
}

GLenum BlendFactor(uint32_t d3dBlend) {
  switch (d3dBlend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_ONE:
    default:
      return GL_ONE;
  }
}

void Unpack(uint32_t packed, float* out, int channels) {
  const float r = static_cast<float>((packed >> 16) & 0xFFu) / 255.0f;
  const float g = static_cast<float>((packed >> 8) & 0xFFu) / 255.0f;
  const float b = static_cast<float>(packed & 0xFFu) / 255.0f;
  out[0] = r;
  out[1] = g;
  out[2] = b;
  if (channels == 4)
    out[3] = static_cast<float>(packed >> 24) / 255.0f;
}

void CopyColour(const D3DCOLORVALUE& c, float* out, int channels) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  if (channels == 4)
    out[3] = c.a;
}

bool ValidLight(const D3DLIGHT7& l) {
  if (l.type != D3DLIGHT_POINT)
    return false;  // the one kind the program uses
  if (!(l.range >= 0.0f) || !std::isfinite(l.range))
    return false;
  if (l.attenuation0 < 0.0f || l.attenuation1 < 0.0f || l.attenuation2 < 0.0f)
    return false;
  return l.attenuation0 + l.attenuation1 + l.attenuation2 > 0.0f;
}

bool Same(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

bool D3DDevice::Pipeline::operator==(const Pipeline& o) const {
  return Same(&world, &o.world, sizeof world) && Same(&projection, &o.projection, sizeof world) &&
         Same(&viewport, &o.viewport, sizeof viewport) && Same(&light, &o.light, sizeof light) &&
         lightSet == o.lightSet && lightEnabled == o.lightEnabled &&
         Same(&emissive, &o.emissive, sizeof emissive) && zEnable == o.zEnable &&
         fillMode == o.fillMode && shadeMode == o.shadeMode && srcBlend == o.srcBlend &&
         destBlend == o.destBlend && cullMode == o.cullMode && alphaBlend == o.alphaBlend &&
         lighting == o.lighting && ambient == o.ambient;
}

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

  BuildProgram();
  gl_->glGenVertexArrays(1, &vao_);
  gl_->glGenBuffers(1, &vbo_);
  gl_->glGenBuffers(1, &ebo_);
  gl_->glBindVertexArray(vao_);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  const auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
  gl_->glEnableVertexAttribArray(0);
  gl_->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(BatchVertex, x)));
  gl_->glEnableVertexAttribArray(1);
  gl_->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(BatchVertex, nx)));
  gl_->glEnableVertexAttribArray(2);
  gl_->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(BatchVertex, diffuse)));
  gl_->glEnableVertexAttribArray(3);
  gl_->glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(BatchVertex, ambient)));
  gl_->glBindVertexArray(0);

  SetIdentity(current_.world);
  SetIdentity(current_.projection);
  current_.viewport = {0, 0, 0, 0, 0.0f, 1.0f};
  current_.light = {};
  current_.zEnable = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
}

D3DDevice::~D3DDevice() {
  if (!released_ && QOpenGLContext::currentContext() != nullptr)
    ReleaseResources();
}

void D3DDevice::BuildProgram() {
  auto compile = [this](GLenum type, const char* source) {
    const GLuint shader = gl_->glCreateShader(type);
    gl_->glShaderSource(shader, 1, &source, nullptr);
    gl_->glCompileShader(shader);
    GLint ok = 0;
    gl_->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      gl_->glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      gl_->glDeleteShader(shader);
      throw DeviceError(std::string("the device's shader does not compile: ") + log);
    }
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = 0;
  try {
    fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  } catch (...) {
    gl_->glDeleteShader(vs);
    throw;
  }
  program_ = gl_->glCreateProgram();
  gl_->glAttachShader(program_, vs);
  gl_->glAttachShader(program_, fs);
  gl_->glLinkProgram(program_);
  gl_->glDeleteShader(vs);
  gl_->glDeleteShader(fs);
  GLint ok = 0;
  gl_->glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl_->glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    gl_->glDeleteProgram(program_);
    program_ = 0;
    throw DeviceError(std::string("the device's shader program does not link: ") + log);
  }
  auto at = [this](const char* name) { return gl_->glGetUniformLocation(program_, name); };
  u_ = {at("world"),       at("normalMatrix"),  at("projection"),    at("lighting"),
        at("lightOn"),     at("lightPosition"), at("lightDiffuse"),  at("lightAmbient"),
        at("attenuation"), at("range"),         at("globalAmbient"), at("emissive"),
        at("flatShade"),   at("pixelCentre")};
}

void D3DDevice::ReleaseResources() {
  if (released_)
    return;
  released_ = true;
  if (gl_ == nullptr)
    return;
  if (vbo_)
    gl_->glDeleteBuffers(1, &vbo_);
  if (ebo_)
    gl_->glDeleteBuffers(1, &ebo_);
  if (vao_)
    gl_->glDeleteVertexArrays(1, &vao_);
  if (program_)
    gl_->glDeleteProgram(program_);
  vbo_ = ebo_ = vao_ = program_ = 0;
}

void D3DDevice::SetSurface(int32_t width, int32_t height, GLuint framebuffer) {
  width_ = width;
  height_ = height;
  framebuffer_ = framebuffer;
}

void D3DDevice::MarkChanged() {
  pipelineChanged_ = true;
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
  Unpack(colour, r, 3);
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
  auto set = [this](uint32_t& field, uint32_t v) {
    if (field != v) {
      field = v;
      MarkChanged();
    }
    return D3D_OK;
  };
  switch (state) {
    case D3DRENDERSTATE_ZENABLE:
      if (value > D3DZB_TRUE)
        return E_INVALIDARG;
      return set(current_.zEnable, hasDepth_ ? value : D3DZB_FALSE);
    case D3DRENDERSTATE_FILLMODE:
      if (value < D3DFILL_POINT || value > D3DFILL_SOLID)
        return E_INVALIDARG;
      return set(current_.fillMode, value);
    case D3DRENDERSTATE_SHADEMODE:
      if (value != D3DSHADE_FLAT && value != D3DSHADE_GOURAUD)
        return E_INVALIDARG;
      return set(current_.shadeMode, value);
    case D3DRENDERSTATE_SRCBLEND:
      if (value < D3DBLEND_ZERO || value > D3DBLEND_INVSRCCOLOR)
        return E_INVALIDARG;
      return set(current_.srcBlend, value);
    case D3DRENDERSTATE_DESTBLEND:
      if (value < D3DBLEND_ZERO || value > D3DBLEND_INVSRCCOLOR)
        return E_INVALIDARG;
      return set(current_.destBlend, value);
    case D3DRENDERSTATE_CULLMODE:
      if (value < D3DCULL_NONE || value > D3DCULL_CCW)
        return E_INVALIDARG;
      return set(current_.cullMode, value);
    case D3DRENDERSTATE_ALPHABLENDENABLE:
      return set(current_.alphaBlend, value != 0);
    case D3DRENDERSTATE_LIGHTING:
      return set(current_.lighting, value != 0);
    case D3DRENDERSTATE_AMBIENT:
      return set(current_.ambient, value);
    case D3DRENDERSTATE_DIFFUSEMATERIALSOURCE:
      if (value > D3DMCS_COLOR2)
        return E_INVALIDARG;
      diffuseSource_ = value;  // resolved per vertex as it is recorded
      return D3D_OK;
    case D3DRENDERSTATE_AMBIENTMATERIALSOURCE:
      if (value > D3DMCS_COLOR2)
        return E_INVALIDARG;
      ambientSource_ = value;
      return D3D_OK;
  }
  return E_INVALIDARG;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
  switch (state) {
    case D3DRENDERSTATE_ZENABLE:
      *value = current_.zEnable;
      return D3D_OK;
    case D3DRENDERSTATE_FILLMODE:
      *value = current_.fillMode;
      return D3D_OK;
    case D3DRENDERSTATE_SHADEMODE:
      *value = current_.shadeMode;
      return D3D_OK;
    case D3DRENDERSTATE_SRCBLEND:
      *value = current_.srcBlend;
      return D3D_OK;
    case D3DRENDERSTATE_DESTBLEND:
      *value = current_.destBlend;
      return D3D_OK;
    case D3DRENDERSTATE_CULLMODE:
      *value = current_.cullMode;
      return D3D_OK;
    case D3DRENDERSTATE_ALPHABLENDENABLE:
      *value = current_.alphaBlend;
      return D3D_OK;
    case D3DRENDERSTATE_LIGHTING:
      *value = current_.lighting;
      return D3D_OK;
    case D3DRENDERSTATE_AMBIENT:
      *value = current_.ambient;
      return D3D_OK;
    case D3DRENDERSTATE_DIFFUSEMATERIALSOURCE:
      *value = diffuseSource_;
      return D3D_OK;
    case D3DRENDERSTATE_AMBIENTMATERIALSOURCE:
      *value = ambientSource_;
      return D3D_OK;
  }
  return E_INVALIDARG;
}

// Converts the caller's vertices into batch vertices with the colours the
// material sources choose: a vertex colour where the source names one the
// vertex has, the material otherwise; unlit, the vertex's diffuse colour or
// opaque white.
template <class V>
void D3DDevice::Record(const V* v, uint32_t count, bool hasColours) {
  const bool lit = current_.lighting != 0;
  float diffuse[4], ambient[3];
  const bool diffuseFromVertex = !lit || (hasColours && diffuseSource_ != D3DMCS_MATERIAL);
  const bool ambientFromVertex = lit && hasColours && ambientSource_ != D3DMCS_MATERIAL;
  if (!diffuseFromVertex)
    CopyColour(material_.diffuse, diffuse, 4);
  if (!ambientFromVertex)
    CopyColour(material_.ambient, ambient, 3);
  if (!lit && !hasColours) {
    diffuse[0] = diffuse[1] = diffuse[2] = diffuse[3] = 1.0f;
  }

  BatchVertex* out = vertices_.Grow(count);
  for (uint32_t i = 0; i < count; ++i) {
    const V& s = v[i];
    BatchVertex& d = out[i];
    d.x = s.x;
    d.y = s.y;
    d.z = s.z;
    d.nx = s.nx;
    d.ny = s.ny;
    d.nz = s.nz;
    if constexpr (std::is_same_v<V, ColorVertex>) {
      if (diffuseFromVertex) {
        const uint32_t c = (!lit || diffuseSource_ == D3DMCS_COLOR1) ? s.diffuse : s.specular;
        Unpack(c, d.diffuse, 4);
      } else {
        std::memcpy(d.diffuse, diffuse, sizeof diffuse);
      }
      if (ambientFromVertex)
        Unpack(ambientSource_ == D3DMCS_COLOR1 ? s.diffuse : s.specular, d.ambient, 3);
      else
        std::memcpy(d.ambient, ambient, sizeof ambient);
    } else {
      std::memcpy(d.diffuse, diffuse, sizeof diffuse);
      std::memcpy(d.ambient, ambient, sizeof ambient);
    }
  }
}

HRESULT D3DDevice::DrawPrimitive(int32_t primitiveType, uint32_t format, const void* vertices,
                                 uint32_t count, uint32_t /*flags*/) {
  if (!inScene_)
    return D3DERR_INVALIDCALL;
  GLenum mode;
  if (!ModeOf(primitiveType, mode) || vertices == nullptr)
    return E_INVALIDARG;
  if (format != D3DFVF_VERTEX && format != D3DFVF_COLORVERTEX)
    return E_INVALIDARG;
  if (count == 0)
    return D3D_OK;

  const auto first = static_cast<GLint>(vertices_.size);
  if (format == D3DFVF_VERTEX)
    Record(static_cast<const Vertex*>(vertices), count, false);
  else
    Record(static_cast<const ColorVertex*>(vertices), count, true);

  if (pipelineChanged_ || pipelines_.empty()) {
    if (pipelines_.empty() || !(pipelines_.back() == current_))
      pipelines_.push_back(current_);
    pipelineChanged_ = false;
  }
  const size_t pipeline = pipelines_.size() - 1;
  if (runs_.empty() || runs_.back().primitiveType != primitiveType ||
      runs_.back().pipeline != pipeline)
    runs_.push_back({primitiveType, mode, pipeline, indices_.size, 0});
  const size_t before = indices_.size;
  AppendIndices(primitiveType, static_cast<GLuint>(first), count);
  runs_.back().indexCount += indices_.size - before;
  return D3D_OK;
}

void D3DDevice::AppendIndices(int32_t primitiveType, GLuint first, uint32_t count) {
  const size_t n = ListIndexCount(primitiveType, count);
  if (n > 0)
    WriteListIndices(primitiveType, first, count, indices_.Grow(n));
}

// The buffers only grow; after the first frames they are rewritten in place.
void D3DDevice::Upload(const BatchVertex* vertices, size_t vertexCount, const GLuint* indices,
                       size_t indexCount) {
  auto fill = [this](GLenum target, size_t& capacity, const void* data, size_t bytes) {
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      gl_->glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    gl_->glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  };
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  fill(GL_ARRAY_BUFFER, vboBytes_, vertices, vertexCount * sizeof(BatchVertex));
  // The element buffer is part of the vertex array, bound by BindDrawing.
  fill(GL_ELEMENT_ARRAY_BUFFER, eboBytes_, indices, indexCount * sizeof(GLuint));
}

void D3DDevice::BindDrawing() {
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_->glUseProgram(program_);
  gl_->glBindVertexArray(vao_);
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_STENCIL_TEST);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  gl_->glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl_->glPointSize(1.0f);
  gl_->glLineWidth(1.0f);
  gl_->glDisable(GL_PROGRAM_POINT_SIZE);
  gl_->glDisable(GL_MULTISAMPLE);
}

void D3DDevice::ApplyPipeline(const Pipeline& p) {
  const GLint vy = height_ - static_cast<GLint>(p.viewport.y + p.viewport.height);
  gl_->glViewport(static_cast<GLint>(p.viewport.x), vy, static_cast<GLsizei>(p.viewport.width),
                  static_cast<GLsizei>(p.viewport.height));
  gl_->glDepthRange(p.viewport.minZ, p.viewport.maxZ);
  gl_->glUniform2f(u_.pixelCentre,
                   p.viewport.width ? 1.0f / static_cast<float>(p.viewport.width) : 0.0f,
                   p.viewport.height ? -1.0f / static_cast<float>(p.viewport.height) : 0.0f);

  if (p.zEnable) {
    gl_->glEnable(GL_DEPTH_TEST);
    gl_->glDepthFunc(GL_LEQUAL);
    gl_->glDepthMask(GL_TRUE);
  } else {
    gl_->glDisable(GL_DEPTH_TEST);
  }
  gl_->glPolygonMode(GL_FRONT_AND_BACK, p.fillMode == D3DFILL_WIREFRAME ? GL_LINE
                                        : p.fillMode == D3DFILL_POINT   ? GL_POINT
                                                                        : GL_FILL);
  // Winding as the viewer sees it: culling counter-clockwise keeps the
  // clockwise (front) faces.
  if (p.cullMode == D3DCULL_NONE) {
    gl_->glDisable(GL_CULL_FACE);
  } else {
    gl_->glEnable(GL_CULL_FACE);
    gl_->glCullFace(GL_BACK);
    gl_->glFrontFace(p.cullMode == D3DCULL_CCW ? GL_CW : GL_CCW);
  }
  if (p.alphaBlend) {
    gl_->glEnable(GL_BLEND);
    gl_->glBlendFunc(BlendFactor(p.srcBlend), BlendFactor(p.destBlend));
  } else {
    gl_->glDisable(GL_BLEND);
  }

  gl_->glUniformMatrix4fv(u_.world, 1, GL_FALSE, &p.world.m[0][0]);
  gl_->glUniformMatrix4fv(u_.projection, 1, GL_FALSE, &p.projection.m[0][0]);
  // Normals go through the inverse transpose of the world's 3 x 3 part (a
  // singular world falls back to the part itself).
  const auto& m = p.world.m;
  const double det = static_cast<double>(m[0][0]) * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     static_cast<double>(m[0][1]) * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     static_cast<double>(m[0][2]) * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  float normal[9];
  if (det != 0.0) {
    const double k = 1.0 / det;
    const double inv[3][3] = {
        {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k},
        {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k},
        {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k}};
    // For column vectors the normal matrix is ((M^T)^-1)^T = M^-1; GL reads
    // element (row r, column c) at c * 3 + r.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        normal[c * 3 + r] = static_cast<float>(inv[r][c]);
  } else {
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        normal[c * 3 + r] = m[c][r];
  }
  gl_->glUniformMatrix3fv(u_.normalMatrix, 1, GL_FALSE, normal);

  gl_->glUniform1i(u_.lighting, p.lighting ? 1 : 0);
  gl_->glUniform1i(u_.lightOn, p.lightSet && p.lightEnabled ? 1 : 0);
  const D3DLIGHT7& l = p.light;
  gl_->glUniform3f(u_.lightPosition, l.position.x, l.position.y, l.position.z);
  gl_->glUniform3f(u_.lightDiffuse, l.diffuse.r, l.diffuse.g, l.diffuse.b);
  gl_->glUniform3f(u_.lightAmbient, l.ambient.r, l.ambient.g, l.ambient.b);
  gl_->glUniform3f(u_.attenuation, l.attenuation0, l.attenuation1, l.attenuation2);
  gl_->glUniform1f(u_.range, l.range);
  float ambient[3];
  Unpack(p.ambient, ambient, 3);
  gl_->glUniform3f(u_.globalAmbient, ambient[0], ambient[1], ambient[2]);
  gl_->glUniform4f(u_.emissive, p.emissive.r, p.emissive.g, p.emissive.b, p.emissive.a);
  gl_->glUniform1i(u_.flatShade, p.shadeMode == D3DSHADE_FLAT ? 1 : 0);
}

void D3DDevice::ClearBatch() {
  vertices_.size = 0;
  indices_.size = 0;
  pipelines_.clear();
  runs_.clear();
  pipelineChanged_ = true;
}

void D3DDevice::Flush() {
  if (runs_.empty() || released_) {
    ClearBatch();
    return;
  }
  if (capture_ != nullptr) {
    capture_->vertices.assign(vertices_.storage.begin(),
                              vertices_.storage.begin() + static_cast<ptrdiff_t>(vertices_.size));
    capture_->indices.assign(indices_.storage.begin(),
                             indices_.storage.begin() + static_cast<ptrdiff_t>(indices_.size));
    capture_->runs.clear();
    for (const Run& run : runs_)
      capture_->runs.push_back(
          {pipelines_[run.pipeline], run.mode, run.firstIndex, run.indexCount});
    capture_ = nullptr;
  }
  BindDrawing();
  Upload(vertices_.storage.data(), vertices_.size, indices_.storage.data(), indices_.size);
  size_t applied = SIZE_MAX;
  for (const Run& run : runs_) {
    if (run.indexCount == 0)
      continue;
    if (run.pipeline != applied) {
      ApplyPipeline(pipelines_[run.pipeline]);
      applied = run.pipeline;
    }
    gl_->glDrawElements(run.mode, static_cast<GLsizei>(run.indexCount), GL_UNSIGNED_INT,
                        reinterpret_cast<void*>(run.firstIndex * sizeof(GLuint)));
    ++sceneDraws_;
  }
  RestoreSharedState();
  ClearBatch();
}

// Others draw into the same context between scenes (the text over the
// frame): leave GL as they expect to find it.
void D3DDevice::RestoreSharedState() {
  gl_->glBindVertexArray(0);
  gl_->glUseProgram(0);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl_->glDisable(GL_CULL_FACE);
  gl_->glDisable(GL_DEPTH_TEST);
  gl_->glDisable(GL_BLEND);
  gl_->glDepthRange(0.0, 1.0);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
  gl_->glViewport(0, 0, width_, height_);
}

void D3DDevice::DrawCaptured(const SceneCapture& capture) {
  if (released_ || capture.vertices.empty())
    return;
  BindDrawing();
  Upload(capture.vertices.data(), capture.vertices.size(), capture.indices.data(),
         capture.indices.size());
  for (const SceneCapture::Run& run : capture.runs) {
    ApplyPipeline(run.pipeline);
    gl_->glDrawElements(run.mode, static_cast<GLsizei>(run.indexCount), GL_UNSIGNED_INT,
                        reinterpret_cast<void*>(run.firstIndex * sizeof(GLuint)));
  }
  RestoreSharedState();
}

}  // namespace zorvane

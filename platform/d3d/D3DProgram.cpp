// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/D3DProgram.h"

#include <QOpenGLFunctions_3_3_Core>
#include <algorithm>
#include <string>

#include "platform/d3d/NormalMatrix.h"
#include "platform/d3d/ShaderProgram.h"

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
// The kept draws' row slot in a ring of rows, their z an offset from the
// slot's depth; -1 for a vertex of no row.
layout(location = 4) in float row;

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
uniform bool rows;
uniform float rowDepth[64];

out vec4 smoothColour;
flat out vec4 flatColour;

void main() {
  // One addition, as the scene's own depth minus the half width it gives.
  vec3 p = position;
  if (rows && row >= 0.0)
    p.z = rowDepth[int(row)] + position.z;
  vec4 eye = world * vec4(p, 1.0);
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

// Both colours arrive and the uniform picks one, so runs can switch between Gouraud and flat
// without a second program. The flat one is the provoking vertex's, which BindDrawing sets to the
// first.
const char* const kFragmentShader = R"(#version 330 core
in vec4 smoothColour;
flat in vec4 flatColour;
uniform bool flatShade;
out vec4 fragment;
void main() { fragment = flatShade ? flatColour : smoothColour; }
)";

// Must equal the location of `row` in the vertex shader. A buffer set built without rows leaves
// this attribute disabled, and the shader does not use it then because BindDrawing sets the `rows`
// uniform to 0.
constexpr GLuint kRowAttribute = 4;

// D3DBLEND_ONE shares the default, so a factor not listed here blends as GL_ONE.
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

}  // namespace

// Needs the GL context current. Only the kept set gets a buffer of row slots, matching the test
// for kKeptBuffers in BindDrawing.
D3DProgram::D3DProgram(QOpenGLFunctions_3_3_Core* gl) : gl_(gl) {
  BuildProgram();
  BuildBuffers(sets_[kFrameBuffers], false);
  BuildBuffers(sets_[kKeptBuffers], true);
  BuildBuffers(sets_[kStaticBuffers], false);
}

// Records the vertex layout in a vertex array, so that BindDrawing later has to bind just that. No
// storage is allocated here: the capacities start at zero and the first Upload makes room.
void D3DProgram::BuildBuffers(BufferSet& set, bool rows) {
  gl_->glGenVertexArrays(1, &set.vao);
  gl_->glGenBuffers(1, &set.vbo);
  gl_->glGenBuffers(1, &set.ebo);
  gl_->glBindVertexArray(set.vao);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, set.vbo);
  // The element buffer binding belongs to the bound vertex array, so this has to follow
  // glBindVertexArray. Uploads of indices rely on it and never bind the buffer themselves.
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.ebo);
  const auto stride = static_cast<GLsizei>(sizeof(BatchVertex));
  gl_->glEnableVertexAttribArray(0);
  // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset into it, not an
  // address. Each attribute remembers the buffer bound at this call.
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
  // The row slots have a buffer of their own: a new row rewrites vertices
  // in place, never their slots. The frame's own draws have none.
  if (rows) {
    gl_->glGenBuffers(1, &set.rows);
    // Rebinding GL_ARRAY_BUFFER leaves attributes 0 to 3 reading from the vertex buffer, since
    // they took it when their pointers were set.
    gl_->glBindBuffer(GL_ARRAY_BUFFER, set.rows);
    gl_->glEnableVertexAttribArray(kRowAttribute);
    // One tightly packed float per vertex, so slot n belongs to vertex n of the vertex buffer.
    gl_->glVertexAttribPointer(kRowAttribute, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
  }
  gl_->glBindVertexArray(0);
}

void D3DProgram::BuildProgram() {
  program_ = LinkShaderProgram(gl_, kVertexShader, kFragmentShader, "the device's shader");
  auto at = [this](const char* name) { return gl_->glGetUniformLocation(program_, name); };
  // The list is positional: its order has to follow the fields of `u_`, or values go to the wrong
  // uniforms. For the array `rowDepth` the location is that of its first element.
  u_ = {at("world"),       at("normalMatrix"),  at("projection"),    at("lighting"),
        at("lightOn"),     at("lightPosition"), at("lightDiffuse"),  at("lightAmbient"),
        at("attenuation"), at("range"),         at("globalAmbient"), at("emissive"),
        at("flatShade"),   at("pixelCentre"),   at("rows"),          at("rowDepth")};
}

// Needs the context current. Names and capacities go back to zero, so a second call deletes
// nothing.
void D3DProgram::Release() {
  for (BufferSet& set : sets_) {
    if (set.vbo)
      gl_->glDeleteBuffers(1, &set.vbo);
    if (set.ebo)
      gl_->glDeleteBuffers(1, &set.ebo);
    if (set.rows)
      gl_->glDeleteBuffers(1, &set.rows);
    if (set.vao)
      gl_->glDeleteVertexArrays(1, &set.vao);
    set = BufferSet{};
  }
  if (program_)
    gl_->glDeleteProgram(program_);
  program_ = 0;
}

// Replaces the contents of the set last chosen by BindDrawing, which must have been called first,
// from offset 0. `rowSlots` holds one float per vertex; null leaves the slot buffer as it is.
void D3DProgram::Upload(const BatchVertex* vertices, size_t vertexCount, const GLuint* indices,
                        size_t indexCount, const float* rowSlots) {
  auto fill = [this](GLenum target, size_t& capacity, const void* data, size_t bytes) {
    // Storage grows at least twofold, so slowly growing scenes seldom reallocate: with 1000 bytes
    // of room, 1200 bytes make it 2000, while 5000 bytes make it 5000. Reallocating drops the old
    // contents, which is harmless as everything in use is written again just below.
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      gl_->glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    gl_->glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    uploadedBytes_ += bytes;
  };
  // `fill` writes to whatever is bound to its target, so each bind has to come right before its
  // own fill.
  if (rowSlots != nullptr) {
    gl_->glBindBuffer(GL_ARRAY_BUFFER, bound_->rows);
    fill(GL_ARRAY_BUFFER, bound_->rowsBytes, rowSlots, vertexCount * sizeof(float));
  }
  gl_->glBindBuffer(GL_ARRAY_BUFFER, bound_->vbo);
  fill(GL_ARRAY_BUFFER, bound_->vboBytes, vertices, vertexCount * sizeof(BatchVertex));
  // The element buffer is part of the vertex array, bound by BindDrawing.
  fill(GL_ELEMENT_ARRAY_BUFFER, bound_->eboBytes, indices, indexCount * sizeof(GLuint));
}

// `vertices` is the start of the whole array, not of the changed part: first = 10 and count = 4
// copy vertices[10] to vertices[13] to the same places in the buffer. The storage never grows
// here, so the range must lie within what an earlier Upload made room for.
void D3DProgram::UploadVertices(const BatchVertex* vertices, size_t first, size_t count) {
  const size_t bytes = count * sizeof(BatchVertex);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, bound_->vbo);
  gl_->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(BatchVertex)),
                       static_cast<GLsizeiptr>(bytes), vertices + first);
  uploadedBytes_ += bytes;
}

// As UploadVertices, with `indices` the start of the whole array and the range within the storage
// already there.
void D3DProgram::UploadIndices(const GLuint* indices, size_t first, size_t count) {
  const size_t bytes = count * sizeof(GLuint);
  // The element buffer is part of the vertex array, bound by BindDrawing.
  gl_->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(GLuint)),
                       static_cast<GLsizeiptr>(bytes), indices + first);
  uploadedBytes_ += bytes;
}

// Sets a uniform of the program in use, so BindDrawing comes first. `depths` must hold
// kMostBatchRows floats, a count that has to agree with the size of `rowDepth` in the vertex
// shader.
void D3DProgram::SetRowDepths(const float* depths) {
  gl_->glUniform1fv(u_.rowDepth, kMostBatchRows, depths);
}

// Comes before uploads, SetRowDepths, ApplyPipeline and DrawRun: it chooses the buffer set they
// work on and makes the program current. It also sets the GL state that is the same for every run;
// what differs between runs is left to ApplyPipeline.
void D3DProgram::BindDrawing(GLuint framebuffer, Buffers buffers) {
  bound_ = &sets_[buffers];
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_->glUseProgram(program_);
  gl_->glBindVertexArray(bound_->vao);
  // Only the kept draws have row slots.
  gl_->glUniform1i(u_.rows, buffers == kKeptBuffers ? 1 : 0);
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_STENCIL_TEST);
  // Alpha is masked off, so draws leave the framebuffer's alpha as it was.
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // GL's default takes a flat colour from the last vertex; the device's rule is the first.
  gl_->glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl_->glPointSize(1.0f);
  gl_->glLineWidth(1.0f);
  gl_->glDisable(GL_PROGRAM_POINT_SIZE);
  gl_->glDisable(GL_MULTISAMPLE);
}

// Sets the full state of a run rather than the difference from the one before, so runs can be
// drawn in any order. The program must be in use, as the uniforms go to it.
void D3DProgram::ApplyPipeline(const Pipeline& p, int32_t surfaceHeight) {
  // The viewport's y counts down from the top, GL's up from the bottom: on a surface 600 high, y =
  // 50 with height 400 gives 150.
  const GLint vy = surfaceHeight - static_cast<GLint>(p.viewport.y + p.viewport.height);
  gl_->glViewport(static_cast<GLint>(p.viewport.x), vy, static_cast<GLsizei>(p.viewport.width),
                  static_cast<GLsizei>(p.viewport.height));
  gl_->glDepthRange(p.viewport.minZ, p.viewport.maxZ);
  // Clip space spans 2 units over the viewport, so 1 / width is half a pixel: at width 800,
  // 0.00125 x 400 = 0.5. The y shift is negative because GL's y points up. An empty viewport gets
  // no shift instead of a division by zero.
  gl_->glUniform2f(u_.pixelCentre,
                   p.viewport.width ? 1.0f / static_cast<float>(p.viewport.width) : 0.0f,
                   p.viewport.height ? -1.0f / static_cast<float>(p.viewport.height) : 0.0f);

  if (p.states.zEnable) {
    gl_->glEnable(GL_DEPTH_TEST);
    // A fragment at equal depth passes, so of two draws at the same depth the later one shows.
    gl_->glDepthFunc(GL_LEQUAL);
    gl_->glDepthMask(GL_TRUE);
  } else {
    // GL writes no depth either while the test is disabled, so the depth mask needs no change
    // here.
    gl_->glDisable(GL_DEPTH_TEST);
  }
  gl_->glPolygonMode(GL_FRONT_AND_BACK, p.states.fillMode == D3DFILL_WIREFRAME ? GL_LINE
                                        : p.states.fillMode == D3DFILL_POINT   ? GL_POINT
                                                                               : GL_FILL);
  // Winding as the viewer sees it: culling counter-clockwise keeps the
  // clockwise (front) faces.
  if (p.states.cullMode == D3DCULL_NONE) {
    gl_->glDisable(GL_CULL_FACE);
  } else {
    gl_->glEnable(GL_CULL_FACE);
    gl_->glCullFace(GL_BACK);
    // The face culled is always GL_BACK; the cull mode only decides which winding counts as front.
    gl_->glFrontFace(p.states.cullMode == D3DCULL_CCW ? GL_CW : GL_CCW);
  }
  if (p.states.alphaBlend) {
    gl_->glEnable(GL_BLEND);
    gl_->glBlendFunc(BlendFactor(p.states.srcBlend), BlendFactor(p.states.destBlend));
  } else {
    gl_->glDisable(GL_BLEND);
  }

  gl_->glUniformMatrix4fv(u_.world, 1, GL_FALSE, &p.world.m[0][0]);
  gl_->glUniformMatrix4fv(u_.projection, 1, GL_FALSE, &p.projection.m[0][0]);
  // Normals go through the inverse transpose of the world's 3 x 3 part (a
  // singular world falls back to the part itself).
  float normal[9];
  NormalMatrix(p.world, normal);
  gl_->glUniformMatrix3fv(u_.normalMatrix, 1, GL_FALSE, normal);

  gl_->glUniform1i(u_.lighting, p.states.lighting ? 1 : 0);
  // The light counts only when it has been both set and enabled. Its values are sent regardless,
  // and the shader skips them when this is 0.
  gl_->glUniform1i(u_.lightOn, p.lightSet && p.lightEnabled ? 1 : 0);
  const D3DLIGHT7& l = p.light;
  gl_->glUniform3f(u_.lightPosition, l.position.x, l.position.y, l.position.z);
  gl_->glUniform3f(u_.lightDiffuse, l.diffuse.r, l.diffuse.g, l.diffuse.b);
  gl_->glUniform3f(u_.lightAmbient, l.ambient.r, l.ambient.g, l.ambient.b);
  gl_->glUniform3f(u_.attenuation, l.attenuation0, l.attenuation1, l.attenuation2);
  gl_->glUniform1f(u_.range, l.range);
  float ambient[3];
  // Three components are enough: the alpha of a lit vertex comes from its diffuse source.
  UnpackColour(p.states.ambient, ambient, 3);
  gl_->glUniform3f(u_.globalAmbient, ambient[0], ambient[1], ambient[2]);
  gl_->glUniform4f(u_.emissive, p.emissive.r, p.emissive.g, p.emissive.b, p.emissive.a);
  gl_->glUniform1i(u_.flatShade, p.states.shadeMode == D3DSHADE_FLAT ? 1 : 0);
}

// GL takes the start as a byte offset into the element buffer: with 4-byte indices, firstIndex =
// 300 starts at byte 1200. Indices count from the start of the vertex buffer, as no base vertex is
// added.
void D3DProgram::DrawRun(GLenum mode, size_t firstIndex, size_t indexCount) {
  gl_->glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                      reinterpret_cast<void*>(firstIndex * sizeof(GLuint)));
}

// Others draw into the same context between scenes (the text over the
// frame): leave GL as they expect to find it.
void D3DProgram::RestoreSharedState(int32_t width, int32_t height) {
  // Unbinding the vertex array first keeps later element buffer binds by others out of it. It also
  // means BindDrawing is needed again before the next upload or draw.
  gl_->glBindVertexArray(0);
  gl_->glUseProgram(0);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl_->glDisable(GL_CULL_FACE);
  gl_->glDisable(GL_DEPTH_TEST);
  gl_->glDisable(GL_BLEND);
  gl_->glDepthRange(0.0, 1.0);
  // Undoes the alpha mask of BindDrawing, without which others could not write alpha.
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
  gl_->glViewport(0, 0, width, height);
}

}  // namespace zorvane

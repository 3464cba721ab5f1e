// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device's GL side: the one shader program that gives the fixed-function
// result the scene relies on (see D3DDevice.h), two sets of a vertex array
// with its vertex, row-slot and index buffer (one rewritten every frame, one
// for the draws the device keeps between frames, one for a caller's own
// static scene), and the GL state of one run's pipeline.
//
// Not thread safe: GUI thread, with the device's GL context current for every
// call.

#include <QtGui/qopengl.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/d3d/DeviceState.h"
#include "platform/d3d/DrawBatch.h"

class QOpenGLFunctions_3_3_Core;

namespace zorvane {

// The context cannot carry the device (no OpenGL 3.3 core, or the shader
// program does not build).
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class D3DProgram {
 public:
  // The buffers a batch goes into: those of the frame's own draws, those of
  // the draws the device keeps from frame to frame, or those the device
  // never writes, for a caller that hands GL a scene once and draws it
  // again (the frame benchmark's floor).
  enum Buffers { kFrameBuffers = 0, kKeptBuffers = 1, kStaticBuffers = 2 };

  // Builds the program, buffers and vertex layout with `gl`, whose context
  // must be current. Throws DeviceError.
  explicit D3DProgram(QOpenGLFunctions_3_3_Core* gl);

  D3DProgram(const D3DProgram&) = delete;
  D3DProgram& operator=(const D3DProgram&) = delete;

  // Frees the GL objects; the context must be current.
  void Release();

  // Binds `framebuffer`, the program and the vertex array of `buffers`, and
  // sets the state every run shares.
  void BindDrawing(GLuint framebuffer, Buffers buffers = kFrameBuffers);
  // Writes the vertices and indices (and with `rowSlots` the vertices' row
  // slots) into the buffers of the set bound last, which only grow: after
  // the first frames they are rewritten in place.
  void Upload(const BatchVertex* vertices, size_t vertexCount, const GLuint* indices,
              size_t indexCount, const float* rowSlots = nullptr);
  // Rewrites vertices first .. first + count - 1 of the set bound last in
  // place (they were uploaded before).
  void UploadVertices(const BatchVertex* vertices, size_t first, size_t count);
  // The same for indices first .. first + count - 1.
  void UploadIndices(const GLuint* indices, size_t first, size_t count);
  // The depth of each of the kMostBatchRows row slots.
  void SetRowDepths(const float* depths);
  // Bytes handed to GL by every Upload so far.
  uint64_t UploadedBytes() const { return uploadedBytes_; }
  // The GL state and uniforms of `p` on a surface `surfaceHeight` pixels high.
  void ApplyPipeline(const Pipeline& p, int32_t surfaceHeight);
  // One indexed draw of `indexCount` uploaded indices from `firstIndex`.
  void DrawRun(GLenum mode, size_t firstIndex, size_t indexCount);
  // Leaves GL as others drawing into the same context expect to find it.
  void RestoreSharedState(int32_t width, int32_t height);

 private:
  struct BufferSet {
    GLuint vao = 0, vbo = 0, ebo = 0, rows = 0;
    size_t vboBytes = 0, eboBytes = 0, rowsBytes = 0;
  };

  void BuildProgram();
  void BuildBuffers(BufferSet& set, bool rows);

  QOpenGLFunctions_3_3_Core* gl_;
  GLuint program_ = 0;
  BufferSet sets_[3];
  BufferSet* bound_ = &sets_[kFrameBuffers];
  uint64_t uploadedBytes_ = 0;
  struct Uniforms {
    GLint world, normalMatrix, projection, lighting, lightOn, lightPosition, lightDiffuse,
        lightAmbient, attenuation, range, globalAmbient, emissive, flatShade, pixelCentre, rows,
        rowDepth;
  } u_{};
};

}  // namespace zorvane

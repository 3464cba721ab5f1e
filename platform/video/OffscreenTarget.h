// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drawing without a window: an OpenGL 3.3 core context on an offscreen
// surface, a framebuffer of colour and 24-bit depth that the 3D device draws
// into (as it draws into the display's), and the finished frames read back
// through a ring of pixel buffer objects, so that reading frame n waits for
// nothing: its pixels are fetched once frames n + 1 .. n + kPixelBuffers - 1
// have been drawn, and by then the copy has long finished.
//
// Needs a QGuiApplication whose platform offers OpenGL (any desktop's, or the
// surfaceless one of SurfacelessPlatform.h).
//
// Not thread safe: one thread (the one that created it) for every call.

#include <QtGui/qopengl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/d3d/D3DDevice.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

namespace zorvane {

class OffscreenTarget {
 public:
  static constexpr int kPixelBuffers = 3;

  // Frame pixels as read: 4 bytes a pixel (R, G, B, A in memory order), the
  // rows from the top; `stride` bytes from one row to the next (negative:
  // the rows lie bottom up in memory, as GL keeps them).
  using FrameReady = std::function<void(const uint8_t* topRow, int stride)>;

  // Creates the context, surface, framebuffer and device for width x height
  // pixels; throws DeviceError when any of them cannot be had.
  OffscreenTarget(int width, int height);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The renderer, as "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string Renderer() const;

  // Makes the context current with the framebuffer bound; call before
  // drawing a frame (other contexts may have been current in between).
  void MakeCurrent();
  D3DDevice& Device() { return *device_; }
  // The context and the framebuffer the device draws into, for what draws
  // over the scene (the overlay text).
  QOpenGLContext* Context() { return context_.get(); }
  GLuint Framebuffer() const { return framebuffer_; }

  // Queues the read-back of the frame just drawn; calls `ready` for the
  // oldest frame still in the ring when the ring is full.
  void ReadFrame(const FrameReady& ready);
  // Calls `ready` for every frame still in the ring, oldest first.
  void Drain(const FrameReady& ready);

 private:
  void Deliver(int slot, const FrameReady& ready);

  int width_, height_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOffscreenSurface> surface_;
  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
  std::array<GLuint, kPixelBuffers> pixelBuffers_{};
  std::array<GLsync, kPixelBuffers> fences_{};
  int next_ = 0;     // the slot the next frame is read into
  int pending_ = 0;  // frames read and not yet delivered
  std::unique_ptr<D3DDevice> device_;
};

}  // namespace zorvane

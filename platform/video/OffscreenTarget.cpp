// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/video/OffscreenTarget.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QtPlugin>

// The surfaceless platform (SurfacelessPlatform.cpp) comes with the target:
// whatever draws offscreen can choose it.
Q_IMPORT_PLUGIN(ZorvaneSurfacelessPlugin)

namespace zorvane {

// Sets up a framebuffer to draw into and a ring of pixel buffers to read it back through. For each
// frame the caller runs MakeCurrent, draws through the device and calls ReadFrame; Drain hands out
// what is left after the last one. next_ and pending_ describe the ring: the oldest undelivered
// frame lies pending_ slots behind next_. The GL calls in all of these rely on the context being
// current.
OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(format);
  if (!context_->create())
    throw DeviceError("no OpenGL context can be created");
  surface_ = std::make_unique<QOffscreenSurface>();
  // The surface takes the format the context really got, which may differ from the one asked for,
  // so that the two fit together.
  surface_->setFormat(context_->format());
  surface_->create();
  if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
    throw DeviceError("no offscreen OpenGL surface can be made current");
  // Creating a context can succeed with a lower version than requested, so the result is checked.
  if (context_->format().version() < qMakePair(3, 3))
    throw DeviceError("OpenGL 3.3 is not available");
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context_.get());
  if (gl_ == nullptr || !gl_->initializeOpenGLFunctions())
    throw DeviceError("OpenGL 3.3 core functions are not available");

  gl_->glGenRenderbuffers(1, &colour_);
  gl_->glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  gl_->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl_->glGenRenderbuffers(1, &depth_);
  gl_->glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  gl_->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  gl_->glGenFramebuffers(1, &framebuffer_);
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw DeviceError("the offscreen framebuffer of " + std::to_string(width) + " x " +
                      std::to_string(height) + " is not complete");

  // The first cast makes the whole product use the wider type. 1920 x 1080 pixels need 8294400
  // bytes in each buffer.
  const auto bytes = static_cast<GLsizeiptr>(width) * height * 4;
  gl_->glGenBuffers(kPixelBuffers, pixelBuffers_.data());
  for (GLuint buffer : pixelBuffers_) {
    gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    gl_->glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer, so
  // none is left bound for other code.
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

  device_ = std::make_unique<D3DDevice>(context_.get(), framebuffer_, true);
  device_->SetSurface(width, height, framebuffer_);
}

// GL objects can be deleted only with their context current, so that comes first. The device goes
// before the framebuffer it draws into and the context it was given.
OffscreenTarget::~OffscreenTarget() {
  if (context_ == nullptr || !context_->makeCurrent(surface_.get()))
    return;
  if (device_)
    device_->ReleaseResources();
  device_.reset();
  if (gl_ != nullptr) {
    for (GLsync& fence : fences_)
      if (fence != nullptr)
        gl_->glDeleteSync(fence);
    gl_->glDeleteBuffers(kPixelBuffers, pixelBuffers_.data());
    gl_->glDeleteFramebuffers(1, &framebuffer_);
    gl_->glDeleteRenderbuffers(1, &colour_);
    gl_->glDeleteRenderbuffers(1, &depth_);
  }
  context_->doneCurrent();
}

std::string OffscreenTarget::Renderer() const {
  const GLubyte* name = gl_->glGetString(GL_RENDERER);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

void OffscreenTarget::MakeCurrent() {
  context_->makeCurrent(surface_.get());
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

// The first three calls only queue a frame. At the fourth, next_ is 0 and pending_ is 3, so slot
// (0 + 3 - 3) % 3 = 0 is delivered and then filled again. A full ring must give up its oldest
// frame first, or the new pixels would overwrite it.
void OffscreenTarget::ReadFrame(const FrameReady& ready) {
  if (pending_ == kPixelBuffers)
    Deliver((next_ + kPixelBuffers - pending_) % kPixelBuffers, ready);
  gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  gl_->glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Rows are width_ * 4 bytes long, so an alignment of 4 adds no padding and the stride used in
  // Deliver holds.
  gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[static_cast<size_t>(next_)]);
  // With the pack buffer bound, the null pointer means offset 0 in it, and the copy can run
  // without the program waiting for the pixels.
  gl_->glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  fences_[static_cast<size_t>(next_)] = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sends the copy and its fence off now, so that they can progress before anyone waits for them.
  gl_->glFlush();
  next_ = (next_ + 1) % kPixelBuffers;
  ++pending_;
}

void OffscreenTarget::Drain(const FrameReady& ready) {
  // Deliver lowers pending_, which both ends the loop and moves on to the next slot: with next_ 1
  // and pending_ 2 the slots are 2, then 0.
  while (pending_ > 0)
    Deliver((next_ + kPixelBuffers - pending_) % kPixelBuffers, ready);
}

void OffscreenTarget::Deliver(int slot, const FrameReady& ready) {
  const auto index = static_cast<size_t>(slot);
  if (fences_[index] != nullptr) {
    // The limit is in nanoseconds, so the wait lasts five seconds at most.
    gl_->glClientWaitSync(fences_[index], GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{5'000'000'000});
    gl_->glDeleteSync(fences_[index]);
    fences_[index] = nullptr;
  }
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers_[index]);
  const auto* pixels = static_cast<const uint8_t*>(gl_->glMapBufferRange(
      GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(width_) * height_ * 4, GL_MAP_READ_BIT));
  // Lowered whether or not the mapping worked, so Drain comes to an end even if a buffer cannot be
  // mapped; `ready` is not called for such a frame.
  --pending_;
  if (pixels != nullptr) {
    const int stride = width_ * 4;
    // GL stores the bottom row first. For 4 x 3 pixels a row is 16 bytes, the top one starts at
    // byte 32 and the next lies at -16 from it. The pointer holds only until `ready` returns, as
    // the buffer is unmapped right after.
    ready(pixels + static_cast<ptrdiff_t>(height_ - 1) * stride, -stride);
    gl_->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  gl_->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

}  // namespace zorvane

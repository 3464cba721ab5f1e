// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/RasterFences.h"

namespace zorvane {

namespace {
constexpr GLuint64 kWaitNs = 5'000'000'000;
}  // namespace

RasterFences::Held RasterFences::Take() {
  // The first sync flushes as glFlush does; the second, with nothing new to
  // flush, names the same fence.
  Held held;
  held.holder = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  held.probe = held.holder ? gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
  return held;
}

bool RasterFences::Done(const Held& held) const {
  GLint status = GL_UNSIGNALED;
  gl_->glGetSynciv(held.probe, GL_SYNC_STATUS, 1, nullptr, &status);
  return status == GL_SIGNALED;
}

void RasterFences::DropBefore(size_t end) {
  for (size_t i = 0; i < end; ++i) {
    gl_->glDeleteSync(held_[i].probe);
    gl_->glDeleteSync(held_[i].holder);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(end));
}

void RasterFences::Flush() {
  const Held held = Take();
  if (held.probe == nullptr) {
    if (held.holder != nullptr)
      gl_->glDeleteSync(held.holder);
    gl_->glFlush();
    return;
  }
  held_.push_back(held);
  // The newest one done makes all before it safe to let go; it stays, since
  // its own last thread may not have unlocked it yet.
  for (size_t i = held_.size() - 1; i > 0; --i) {
    if (Done(held_[i])) {
      DropBefore(i);
      break;
    }
  }
  if (held_.size() > kMostHeld) {
    gl_->glClientWaitSync(held_[1].probe, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
    DropBefore(1);
  }
}

void RasterFences::Release() {
  if (held_.empty())
    return;
  // After glFinish every fence held reads as done. Those older than the
  // renderer's newest are through with every thread; the newest the renderer
  // still holds itself, so letting go of ours frees nothing.
  gl_->glFinish();
  DropBefore(held_.size());
}

}  // namespace zorvane

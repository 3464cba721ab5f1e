// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Flushes to Mesa's software renderer (llvmpipe) and keeps each flush's
// fence alive until its rasteriser threads are done with it.
//
// llvmpipe (Mesa 22.3, and as its code stands later) frees the fence of a
// finished scene too early: the draw call that starts a new scene reuses an
// older scene once that scene's fence reads as done, and drops the fence's
// last reference. It reads the count of rasteriser threads that have
// finished without the fence's lock, and the last of them counts itself
// before it broadcasts and unlocks. So the fence can be freed while that
// thread still holds its mutex, and its unlock then stores 4-byte zeros
// 8 bytes into the freed block (the mutex follows the fence's reference
// count and id), where the C library keeps a free block's back link: heap
// damage that ends, later, in a segmentation fault inside malloc.
//
// A GL sync object made right after a flush holds a reference to that
// flush's fence, until it is deleted or found done (Mesa lets go of the fence
// as soon as a query finds it done). So each flush makes two: a holder, never
// asked, and a probe, asked. A holder is kept until a later probe reads as
// done: every rasteriser thread finishes its work on one scene, unlock
// included, before it starts on the next, so by then the earlier fences are
// through with every thread and may go.
//
// Threads: the thread with the device's context current, as the device.

#include <QOpenGLFunctions_3_3_Core>
#include <deque>

namespace zorvane {

class RasterFences {
 public:
  explicit RasterFences(QOpenGLFunctions_3_3_Core* gl) : gl_(gl) {}
  RasterFences(const RasterFences&) = delete;
  RasterFences& operator=(const RasterFences&) = delete;

  // Sends what was drawn to the rasterisers (as glFlush) and holds its fence;
  // lets go of the fences a later done one makes safe.
  void Flush();
  // Waits for everything drawn and lets go of every fence. Flush may follow.
  void Release();
  // Fences held now (for tests).
  size_t HeldCount() const { return held_.size(); }

  // Beyond this many fences held, Flush waits for the second oldest.
  static constexpr size_t kMostHeld = 64;

 private:
  struct Held {
    GLsync holder = nullptr;  // never asked: holds the fence until deleted
    GLsync probe = nullptr;   // the same fence, asked whether it is done
  };
  // Flushes and makes the two syncs (a probe of null: none could be made).
  Held Take();
  bool Done(const Held& held) const;
  // Lets go of the fences before held_[end].
  void DropBefore(size_t end);

  QOpenGLFunctions_3_3_Core* const gl_;
  std::deque<Held> held_;  // oldest first
};

}  // namespace zorvane

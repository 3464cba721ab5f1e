// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands the memory that the C library's allocator keeps after large frees
// back to the system. A switch between windowed and full-screen display
// frees and allocates every surface-sized buffer (the display's framebuffer,
// the renderer's colour and depth buffers); glibc raises its mmap threshold
// after the first such free, takes the next ones from the heap and keeps them
// there, so without a trim the resident memory grows over the first tens of
// switches before it levels off.
//
// The display also calls it when the window is hidden, to give back the
// memory the renderer's frames kept (FrameMemory.h). Without glibc it does
// nothing.
//
// Threads: any thread; it takes the allocator's locks for a few milliseconds.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorvane {

inline void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zorvane

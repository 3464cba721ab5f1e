// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the C library's allocator treats the memory the renderer needs every
// frame, and giving free memory back while nothing is drawn.
//
// Mesa's software renderer (llvmpipe) bins each frame's triangles into
// blocks of 64 KiB that it allocates while the frame is drawn and frees
// once the frame is rasterised. At 64 x 64 columns that is about 3 MB a
// frame, more than glibc's trim threshold, so glibc handed the top of the
// heap back to the kernel after every frame and the next frame faulted it in
// afresh: about 800 page faults a frame on the GUI thread, a quarter of the
// frame rate. KeepFrameMemory raises the trim threshold once at start so the
// heap keeps that much free memory for the next frame, and fixes the mmap
// threshold (which glibc would otherwise move about on its own) so that
// blocks of that size come from the heap as well. Large one-off buffers are
// still mapped on their own and returned when freed.
//
// The display gives the free memory back to the kernel when the window is
// hidden (ReturnFreedMemory, platform/FreedMemory.h).
//
// Without glibc it does nothing. Call KeepFrameMemory once, early in main,
// before other threads start.

#include <cstddef>

namespace zorvane {

// The free heap glibc keeps before it trims (well above a frame's 3 MB),
// and the size from which a block is mapped on its own.
inline constexpr size_t kFrameHeapKeepBytes = size_t{16} << 20;
inline constexpr size_t kOwnMappingBytes = size_t{4} << 20;

void KeepFrameMemory();

}  // namespace zorvane

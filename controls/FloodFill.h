// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replaces one connected area of a single colour in a 32-bit pixel buffer,
// the way a paint program's bucket fill does: the knob uses it to give its
// face's corners the colour of the window behind it. No Qt types.
//
// Pure function on the caller's buffer; any thread.

#include <cstddef>
#include <cstdint>

namespace zorvane {

// From the seed (x, y), every pixel of colour `from` that is reachable from it
// through horizontal and vertical neighbours of colour `from` becomes `to`.
// Nothing happens when the seed lies outside the buffer, its colour is not
// `from`, or from == to. stride is in pixels (at least width). Returns the
// number of pixels replaced.
size_t FloodFill(uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t stride, int32_t x,
                 int32_t y, uint32_t from, uint32_t to);

}  // namespace zorvane

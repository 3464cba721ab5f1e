// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/FloodFill.h"

#include <utility>
#include <vector>

namespace zorvane {

size_t FloodFill(uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t stride, int32_t x,
                 int32_t y, uint32_t from, uint32_t to) {
  if (x < 0 || y < 0 || x >= width || y >= height || from == to)
    return 0;
  auto at = [&](int32_t px, int32_t py) -> uint32_t& { return pixels[py * stride + px]; };
  if (at(x, y) != from)
    return 0;

  // Scanline fill: each popped seed fills its whole horizontal run, then
  // queues one seed per run of `from` in the rows above and below.
  size_t replaced = 0;
  std::vector<std::pair<int32_t, int32_t>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (at(sx, sy) != from)
      continue;
    int32_t left = sx;
    while (left > 0 && at(left - 1, sy) == from)
      --left;
    int32_t right = sx;
    while (right + 1 < width && at(right + 1, sy) == from)
      ++right;
    for (int32_t px = left; px <= right; ++px)
      at(px, sy) = to;
    replaced += static_cast<size_t>(right - left + 1);
    for (int32_t ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= height)
        continue;
      bool inRun = false;
      for (int32_t px = left; px <= right; ++px) {
        const bool match = at(px, ny) == from;
        if (match && !inRun)
          seeds.emplace_back(px, ny);
        inRun = match;
      }
    }
  }
  return replaced;
}

}  // namespace zorvane

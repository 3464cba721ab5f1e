// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/LevelFollower.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zorvane {

// Moves a gain geometrically towards a target set by recent row levels, carrying its state from
// row to row. Start clears the counters but not the ring, whose old entries seen_ hides until
// AddRow overwrites them.
void LevelFollower::Start(float gain) {
  gain_ = gain > 0.0f ? gain : 1.0f;
  next_ = 0;
  seen_ = 0;
}

float LevelFollower::AddRow(int32_t loudest, bool logarithmic) {
  recent_[static_cast<size_t>(next_)] = std::max(static_cast<double>(loudest), kFloorLevel);
  next_ = (next_ + 1) % kWindowRows;
  seen_ = std::min(seen_ + 1, kWindowRows);

  // The rank-th loudest of the rows seen; with fewer rows, the quietest.
  std::array<double, kWindowRows> sorted = recent_;
  const auto end = sorted.begin() + seen_;
  const int32_t rank = std::min(kRankCounted, seen_) - 1;
  // Only the first seen_ slots hold rows, since the ring fills from index 0.
  std::nth_element(sorted.begin(), sorted.begin() + rank, end, std::greater<>());
  const double counted = sorted[static_cast<size_t>(rank)];

  const double aim = (logarithmic ? kLogTarget : kLinearTarget) / counted;
  const double now = std::log(static_cast<double>(gain_));
  const double wanted = std::log(aim);
  const double share = wanted < now ? kFallPerRow : kRisePerRow;
  // In logarithms a step is a power: from gain 1 towards 0.25, half way gives 0.5.
  double gain = std::exp(now + (wanted - now) * share);
  if (loudest > 0)
    gain = std::min(gain, kTopLevel / loudest);
  gain_ = static_cast<float>(gain);
  return gain_;
}

}  // namespace zorvane

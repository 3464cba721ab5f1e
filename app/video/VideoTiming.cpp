// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video/VideoTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvane {

// Converts recording length to a frame count and frame numbers to finished blocks in 64-bit whole
// numbers, so no rounding drift builds up over a long render. MotionPacer remembers just the last
// frame it accepted and expects frames in rising order. ProgressLine keeps no state and works from
// its arguments alone.
int64_t VideoFrameCount(int64_t samples, int rate, int fps) {
  if (samples <= 0 || rate <= 0)
    return 1;
  // Adding rate - 1 rounds up: 44101 samples at 44100 Hz and 30 fps give 31 frames.
  return std::max<int64_t>(1, (samples * fps + rate - 1) / rate);
}

int64_t BlocksBeforeFrame(int64_t frame, int fps) {
  // At 30 fps a block spans about 1.39 frames: frame 1 gives 0, frame 2 gives 1.
  return frame * kVideoSampleRate / (static_cast<int64_t>(fps) * kVideoBlockSamples);
}

bool MotionPacer::StepsAfter(int64_t frame) {
  // (frame - last) / fps seconds >= 16 ms, in whole numbers.
  if (last_ >= 0 && (frame - last_) * 1000 < static_cast<int64_t>(kMotionIntervalMs) * fps_)
    return false;
  // Refused frames leave last_ alone, so their time adds up towards the interval.
  last_ = frame;
  return true;
}

std::string ProgressLine(int64_t done, int64_t total, int fps, double elapsedSeconds) {
  constexpr int kBarWidth = 24;
  total = std::max<int64_t>(total, 1);
  // Keeps filled within 0 to kBarWidth, so neither bar length goes negative.
  done = std::clamp<int64_t>(done, 0, total);
  const int percent = static_cast<int>(done * 100 / total);
  const int filled = static_cast<int>(done * kBarWidth / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');

  char speed[32] = "   -- real time";
  char left[32] = "--:-- left";
  if (elapsedSeconds > 0.0 && done > 0) {
    const double videoSeconds = static_cast<double>(done) / fps;
    std::snprintf(speed, sizeof speed, "%5.1fx real time", videoSeconds / elapsedSeconds);
    const auto remaining = static_cast<int64_t>(std::llround(
        elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done)));
    std::snprintf(left, sizeof left, "%lld:%02lld left", static_cast<long long>(remaining / 60),
                  static_cast<long long>(remaining % 60));
  }
  char line[160];
  std::snprintf(line, sizeof line, "%3d%% [%s] %lld/%lld frames  %s  %s", percent, bar.c_str(),
                static_cast<long long>(done), static_cast<long long>(total), speed, left);
  return line;
}

}  // namespace zorvane

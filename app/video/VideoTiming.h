// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The video render's clock: time is the recording's, not the machine's.
// Video frame n shows the history as it stood n / fps seconds into the file,
// that is after every 2048-sample block (one recorder buffer, one history
// row) that had ended by then; the automatic motion steps after a frame as
// the live frame timer lets it on a display of that frame rate, at most once
// per 16 ms. And the progress line the command prints.
//
// Plain C++, no Qt; any thread.

#include <cstdint>
#include <string>

namespace zorvane {

inline constexpr int kVideoSampleRate = 44100;   // the history's input rate
inline constexpr int kVideoBlockSamples = 2048;  // samples per history row
inline constexpr int kMotionIntervalMs = 16;     // the frame timer's interval with motion on

// Frames of a video that shows all of a recording `samples` long at `rate`
// Hz: ceil(samples * fps / rate), at least 1.
int64_t VideoFrameCount(int64_t samples, int rate, int fps);

// The number of complete 2048-sample blocks of 44100 Hz sound by the time of
// frame n: floor(n / fps * 44100 / 2048).
int64_t BlocksBeforeFrame(int64_t frame, int fps);

// Whether the automatic motion steps after each frame in turn: after the
// first frame, and then after the first frame at least 16 ms after the
// frame it last stepped after. At 24 .. 62 fps that is every frame; at 120
// fps every second one.
class MotionPacer {
 public:
  explicit MotionPacer(int fps) : fps_(fps) {}
  bool StepsAfter(int64_t frame);

 private:
  int fps_;
  int64_t last_ = -1;
};

// One progress line: percent, a bar, frames done of all, speed as a multiple
// of real time and the time left, as
// " 42% [##########..............] 126/300 frames  3.1x real time  0:05 left".
// `elapsedSeconds` is the time the render has taken so far.
std::string ProgressLine(int64_t done, int64_t total, int fps, double elapsedSeconds);

}  // namespace zorvane

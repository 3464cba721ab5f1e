// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic level: a gain that follows the loudness of the last few
// seconds, so that the loudest band of recent rows stands near the top of
// the scale (linear or logarithmic) and quiet passages grow back.
//
// Each new row hands in its loudest band's level. The gain aims at the third
// loudest of the last kWindowRows rows (about 2 s at one row per 46 ms
// block), so a click, whose two blocks make two loud rows, does not count at
// all. The gain falls within a couple of rows when the sound gets louder and
// rises back within about a second once a louder passage has left the
// window, so a quiet sound after a loud one is readable within 3 s. And
// whatever the rows before, the newest row never goes past the top of the
// scale: a sound that starts loud after silence, or a click, lowers the gain
// for that row at once; a click then leaves the window's count, and the
// picture grows back within a second. Below kFloorLevel
// (the level of a sine 54 dB below full scale) the sound counts as that
// level, so silence raises the gain to a limit and no further.
//
// Plain C++; not thread safe (the GUI thread, or a render's own state).

#include <array>
#include <cstdint>

namespace zorvane {

class LevelFollower {
 public:
  static constexpr int32_t kWindowRows = 40;
  static constexpr int32_t kRankCounted = 3;  // the third loudest row
  static constexpr double kFloorLevel = 32.7;
  // Where the counted row stands: a level of kLinearTarget after the gain on
  // the linear scale (16384 is its top), kLogTarget of its top on the
  // logarithmic one.
  static constexpr double kLinearTarget = 9000.0;
  static constexpr double kLogTarget = 0.8 * 16384.0;
  // The level after the gain at the top of either scale.
  static constexpr double kTopLevel = 16384.0;
  // Share of the way to the aim the gain goes each row, down and up: about
  // 2 rows and 0.4 s.
  static constexpr double kFallPerRow = 0.5;
  static constexpr double kRisePerRow = 0.11;

  // Starts again from `gain` with no rows seen.
  void Start(float gain);
  // One new row whose loudest band has `loudest` (0 .. 32767); the gain for
  // the logarithmic or the linear scale afterwards.
  float AddRow(int32_t loudest, bool logarithmic);
  float Gain() const { return gain_; }

 private:
  std::array<double, kWindowRows> recent_{};  // ring of the loudest levels
  int32_t next_ = 0;
  int32_t seen_ = 0;
  float gain_ = 1.0f;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a video render draws and writes: the input recording, the output
// file, the picture's size and frame rate, and every setting of the view,
// renderer state and detector windows, each at its start-up value unless
// changed. And the command line that fills it:
//
//   zorvane --render INPUT --output OUTPUT [--size WxH] [--fps N] [--grid N]
//           [--surface] [--no-columns] [--motion] [--white] [--wireframe] ...
//
// RenderUsageText lists every option.
//
// Plain C++, no Qt; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "scene/SceneControls.h"

namespace zorvane {

inline constexpr int kVideoMinWidth = 320, kVideoMinHeight = 240;
inline constexpr int kVideoMaxWidth = 3840, kVideoMaxHeight = 2160;
inline constexpr int kVideoMinFps = 24, kVideoMaxFps = 120;

struct RenderOptions {
  std::string input;   // the recording
  std::string output;  // .mp4, .mkv or .webm
  int width = 640, height = 480;
  int fps = 30;
  // The view window: grid size, surface, columns, automatic motion, and the
  // knobs (in `controls`, with the renderer state window's switches).
  int grid = 24;
  bool surface = false;
  bool columns = true;
  SceneControls controls;
  bool colours = true;  // ChColors "&Colors"
  // The detector window: first band's FFT bin, level shift in steps of
  // 0.1513 nepers, logarithmic amplitude.
  int startBin = 2;
  int levelShift = 0;
  bool logAmplitude = false;
  // The bands from the start frequency to 20 kHz in equal ratios; the level
  // following the sound.
  bool logFrequency = false;
  bool autoLevel = false;
  // The scales, the level legend and the peak over the picture.
  bool labels = false;
  // Overwrite an existing output; no progress line.
  bool force = false;
  bool quiet = false;
};

struct RenderCommandLine {
  enum class Action { Render, Help, Error };
  Action action = Action::Render;
  RenderOptions options;
  std::string error;  // one line, for Action::Error
};

// Whether the command line asks for a render (it has --render).
bool IsRenderCommandLine(const std::vector<std::string>& arguments);
// `arguments` holds the program's own name first. Checks every value's form
// and range; whether the files can be read and written is the render's to
// find out.
RenderCommandLine ParseRenderCommandLine(const std::vector<std::string>& arguments);
// "linear" or "log" for --frequency-axis; false for anything else.
bool ParseFrequencyAxis(const std::string& text, bool& logarithmic);

// The render's options, several lines ending in a newline.
std::string RenderUsageText(const std::string& program);

}  // namespace zorvane

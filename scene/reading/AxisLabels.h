// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scales of the picture, laid out on the surface: frequency labels along
// the front edge of the grid at round values, each at the frequency it names
// (linear axis: a step of 1, 2 or 5 times a power of ten; logarithmic: 20,
// 50, 100, 200, 500 Hz, 1, 2, 5, 10, 20 kHz), and time labels along the side
// of the grid nearer the eye: "0 s" at the newest row and whole seconds back,
// where the rows' own times put them.
//
// Every label is upright text in a box of surface pixels, placed outside the
// grid beside its anchor point (pushed out further until it clears the
// newest row, columns and surface at their heights included), and kept whole
// on the surface. Where labels of one step would overlap each other (or a
// box already taken, such as the legend), a coarser step is taken, down to
// the sparsest; labels that still overlap are left out. So no two labels
// overlap and none covers the newest row, from any camera position.
//
// Plain C++ over the grid's state; GUI thread (it reads the grid).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/FrequencyAxis.h"
#include "audio/SpectrumState.h"
#include "scene/D3DColorPlane.h"
#include "scene/SceneControls.h"
#include "scene/reading/SceneView.h"

namespace zorvane {

struct LabelBox {
  double x = 0.0, y = 0.0;  // top-left corner, surface pixels
  double width = 0.0, height = 0.0;
  bool Overlaps(const LabelBox& other, double gap = 0.0) const;
};

struct AxisLabel {
  enum class Kind { Frequency, Time };
  Kind kind = Kind::Frequency;
  double value = 0.0;  // hertz or seconds
  std::string text;
  Point3 anchor;  // the grid point the label names
  LabelBox box;
};

// The text's width in pixels, and the height of a line.
struct TextMeasure {
  std::function<double(const std::string&)> width;
  double lineHeight = 12.0;
};

// A whole number of seconds back, and where it lies across the rows: an
// age, fractional between two rows.
struct TimeMark {
  int32_t seconds = 0;
  double age = 0.0;
};
// 0, step, 2 step, ... seconds back for as far as the grid's rows reach.
std::vector<TimeMark> TimeMarks(const SpectrumState& state, int32_t stepSeconds);

// The round frequencies of the axis at one step: on the linear axis every
// multiple of stepHz, on the logarithmic one the list of the header that
// lies in tiers <= tier (0: 100 Hz, 1 kHz, 10 kHz; 1: also 20, 200 Hz, 2,
// 20 kHz; 2: also 50, 500 Hz, 5 kHz). Only those inside the axis.
std::vector<double> FrequencyTicks(const FrequencyAxis& axis, double stepHz);
std::vector<double> LogFrequencyTicks(const FrequencyAxis& axis, int32_t tier);

// The screen region the newest row covers, cell by cell: for each band the
// convex hull of its cell's box, one band wide and one row deep, up to the
// column's top and the highest point over the cell of `surface` (the surface
// mesh shown, or none).
using Outline = std::vector<Pixel>;
std::vector<Outline> NewestRowOutlines(const SceneView& view, const SpectrumState& state,
                                       const TD3DColorPlane* surface);
// Whether the box and a convex outline overlap; the box and any of them.
bool BoxMeetsOutline(const LabelBox& box, const Outline& outline);
bool BoxMeetsOutlines(const LabelBox& box, const std::vector<Outline>& outlines);

// Both scales for the frame `view` shows of `state` and `surface`, with
// `taken` boxes kept free; numbers with `decimalPoint`.
std::vector<AxisLabel> LayOutAxisLabels(const SceneView& view, const SpectrumState& state,
                                        const TD3DColorPlane* surface, const TextMeasure& measure,
                                        const std::string& decimalPoint,
                                        const std::vector<LabelBox>& taken);

}  // namespace zorvane

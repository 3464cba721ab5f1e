// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/LabelDraw.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/SpectrumPeak.h"
#include "scene/reading/CellPicking.h"

namespace zorvane {

namespace {

// Places text by pixel over the frame, working from the pieces with fixed corners to those that
// follow the view. WriteLabels first writes the peak line and the legend and records the box of
// each in `taken`; the scales are laid out with those boxes in hand, and the readout of the cell
// under the pointer comes last. LegendEntries samples the two colour ramps through the state's own
// scaling, so the legend follows the gain in use. Widths all come from Advance, so right alignment
// and boxes hold only while it sums characters as GlyphText does.
constexpr uint32_t kLabelColour = 0x808080u;
// The readout and its mark: white with a black shadow one pixel down and
// right, readable over any cell's colour and either background.
constexpr uint32_t kReadoutColour = 0xFFFFFFu, kShadowColour = 0x000000u;
constexpr int32_t kMargin = 4;
constexpr int32_t kMostLegendEntries = 7;
// The colour swatch of the legend and the mark of the cell under the pointer.
const QString kSwatch = QStringLiteral("\u2588\u2588");
const QString kMark = QStringLiteral("\u25c6");
constexpr int32_t kReadoutOffset = 10;  // pixels right of the mark

QString Text(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// As GlyphText places the characters: the sum of their advances.
double Advance(const QFontMetricsF& metrics, const QString& s) {
  double width = 0.0;
  for (const QChar c : s)
    width += metrics.horizontalAdvance(c);
  return width;
}

// Drops the top byte, so that LegendEntries compares colours by their red, green and blue alone.
uint32_t Rgb(uint32_t packed) {
  return packed & 0xFFFFFFu;
}

// The inverse of the decibel scale: 0 dB gives full scale and -20 dB a tenth of it. The cap,
// applied before rounding, keeps levels above full scale within the 16 bits the history stores.
int32_t LevelFor(double decibels) {
  const double magnitude = kFullScaleMagnitude * std::pow(10.0, decibels / 20.0);
  return static_cast<int32_t>(std::lround(std::min(magnitude, 32767.0)));
}

std::string SecondsText(double seconds, const std::string& point) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  std::string s = text;
  // snprintf writes the C locale's separator; when that is a dot, 12.34 with a point of ","
  // becomes "12,3 s". With another separator nothing is found and the text stays as printed.
  if (const size_t dot = s.find('.'); dot != std::string::npos)
    s.replace(dot, 1, point);
  return s;
}

}  // namespace

std::vector<LegendEntry> LegendEntries(const SpectrumState& state) {
  struct Step {
    double decibels;
    uint32_t column, surface;
  };
  std::vector<Step> steps;
  // Thirteen steps, +20 down to -100, so `steps` is never empty and front() and back() below are
  // valid.
  for (int32_t db = 20; db >= -100; db -= 10) {
    const float s = state.ScaleLevel(LevelFor(db));
    steps.push_back({static_cast<double>(db), Rgb(ColumnColour(s)), Rgb(SurfaceColour(s))});
  }
  // From the last level still at the loudest colour to the first at the
  // quietest.
  size_t first = 0;
  while (first + 1 < steps.size() && steps[first + 1].column == steps.front().column)
    ++first;
  size_t last = steps.size() - 1;
  // Stopping at `first` covers a ramp of one colour: `first` has then run to the last step, and a
  // single entry remains.
  while (last > first && steps[last - 1].column == steps.back().column)
    --last;
  // Nine steps from 0 to -80 dB would be too many, so every second is taken: 0, -20, -40, -60,
  // -80. All thirteen steps give seven entries, so the limit holds at the widest range too.
  const size_t every = (last - first + 1 > kMostLegendEntries) ? 2 : 1;
  std::vector<LegendEntry> entries;
  for (size_t i = first; i <= last; i += every)
    entries.push_back({steps[i].decibels, steps[i].column, steps[i].surface});
  return entries;
}

void WriteLabels(GlyphText& text, const QFont& font, const LabelFrame& frame) {
  const SpectrumState& state = frame.state;
  if (state.GridBands < 1 || state.GridRows < 1 || frame.width < 1 || frame.height < 1)
    return;
  text.SetFont(font);
  const QFontMetricsF metrics(font);
  const double line = std::ceil(metrics.height());
  std::vector<LabelBox> taken;
  // The frame rate's corner.
  taken.push_back({0, 0, 80, static_cast<double>(frame.peakTop)});

  // The peak line.
  const QString peak = Text(PeakText(NewestPeak(state), frame.decimalPoint));
  text.Write(kMargin, frame.peakTop, kLabelColour, peak);
  taken.push_back(
      {0, static_cast<double>(frame.peakTop), Advance(metrics, peak) + kMargin * 2, line});

  // The legend, top right: a heading, then a level and a swatch for each
  // mesh shown, while the cells have colours.
  const bool columns = state.ShowColumns && state.UseColors;
  const bool surface = state.ShowSurface && state.UseColors;
  if (columns || surface) {
    const std::vector<LegendEntry> entries = LegendEntries(state);
    const QString columnsHead = QStringLiteral("Sloupce"), surfaceHead = QStringLiteral("Plocha");
    double levelWidth = Advance(metrics, QStringLiteral("dBFS"));
    // Measured from the same text, without decimals, that is written below, so no level is wider
    // than its column.
    for (const LegendEntry& e : entries)
      levelWidth = std::max(levelWidth,
                            Advance(metrics, Text(DecibelText(e.decibels, frame.decimalPoint, 0))));
    const double gap = Advance(metrics, QStringLiteral("  "));
    // A hidden mesh has zero width, which moves the surface's column left into the place of the
    // columns'.
    const double columnsWidth = columns ? Advance(metrics, columnsHead) + gap : 0.0;
    const double surfaceWidth = surface ? Advance(metrics, surfaceHead) : 0.0;
    const double width = levelWidth + gap + columnsWidth + surfaceWidth;
    const double left = frame.width - kMargin - width;
    // Rounds only when writing, so fractions do not build up from one column to the next.
    const auto at = [&](double x) { return static_cast<int>(std::lround(x)); };
    double y = kMargin;
    text.Write(at(left), at(y), kLabelColour, QStringLiteral("dBFS"));
    double x = left + levelWidth + gap;
    if (columns) {
      text.Write(at(x), at(y), kLabelColour, columnsHead);
      x += columnsWidth;
    }
    if (surface)
      text.Write(at(x), at(y), kLabelColour, surfaceHead);
    for (const LegendEntry& e : entries) {
      y += line;
      const QString level = Text(DecibelText(e.decibels, frame.decimalPoint, 0));
      // Aligns the levels on the right, their ends meeting at left + levelWidth.
      text.Write(at(left + levelWidth - Advance(metrics, level)), at(y), kLabelColour, level);
      x = left + levelWidth + gap;
      if (columns) {
        text.Write(at(x), at(y), e.columnColour, kSwatch);
        x += columnsWidth;
      }
      if (surface)
        text.Write(at(x), at(y), e.surfaceColour, kSwatch);
    }
    // y is still the top of the last entry, so one more line reaches its bottom; the box starts at
    // the frame's top edge.
    taken.push_back({left - kMargin, 0, width + 2 * kMargin, y + line + kMargin});
  }

  // The scales.
  const SceneView view =
      SceneView::For(frame.controls, state.DistanceOffset, frame.width, frame.height);
  const TextMeasure measure{[&metrics](const std::string& s) { return Advance(metrics, Text(s)); },
                            line};
  for (const AxisLabel& label :
       LayOutAxisLabels(view, state, frame.surface, measure, frame.decimalPoint, taken))
    text.Write(static_cast<int>(label.box.x), static_cast<int>(label.box.y), kLabelColour,
               Text(label.text));

  // The cell under the pointer: marked, and read out beside the mark,
  // inside the surface.
  if (!frame.pointer)
    return;
  const PickedCell cell = PickCell(view, state, frame.surface, frame.controls, *frame.pointer);
  if (!cell.found)
    return;
  float height = 0.0f;
  // Called for the height alone, which puts the mark at the top of the cell; the returned colour
  // is not used.
  if (cell.column)
    state.ColumnCell(cell.band, cell.age, height);
  else
    state.SurfaceCell(cell.band, cell.age, height);
  Pixel mark;
  if (!view.Project({BandX(cell.band, state.GridBands), height, AgeZ(cell.age, state.GridRows)},
                    mark))
    return;
  const double markWidth = Advance(metrics, kMark);
  const int markLeft = static_cast<int>(std::lround(mark.x - markWidth / 2));
  const int markTop = static_cast<int>(std::lround(mark.y - line / 2));
  // The shadow is written before the white glyph, so that the white one lies over it.
  text.Write(markLeft + 1, markTop + 1, kShadowColour, kMark);
  text.Write(markLeft, markTop, kReadoutColour, kMark);

  const BandSpan span = state.AxisInUse().Span(cell.band);
  // The stored level, without the scaling that the mesh heights and colours go through.
  const int16_t level = state.Level(cell.band, cell.age);
  const QString lines[3] = {Text(FrequencyText(span.lowHz, frame.decimalPoint) + " \u2013 " +
                                 FrequencyText(span.highHz, frame.decimalPoint)),
                            Text(DecibelText(LevelDecibels(level), frame.decimalPoint) + "FS"),
                            Text(SecondsText(state.RowAge(cell.age), frame.decimalPoint))};
  double width = 0.0;
  for (const QString& l : lines)
    width = std::max(width, Advance(metrics, l));
  double x = mark.x + kReadoutOffset;
  // In a frame 800 wide with the mark at 760 and text 100 wide, 770 + 100 passes 796, so the text
  // starts at 650 instead.
  if (x + width > frame.width - kMargin)
    x = mark.x - kReadoutOffset - width;  // the other side of the mark
  // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
  // allow. Text 100 wide in a frame of 90 would give -14; it starts at 4 and runs past the right
  // edge.
  x = std::clamp(x, static_cast<double>(kMargin),
                 std::max(static_cast<double>(kMargin), frame.width - kMargin - width));
  // Starting one and a half lines up centres the three lines on the mark: with lines of 16 and the
  // mark at 300 they span 276 to 324.
  double y = std::clamp(mark.y - line * 1.5, static_cast<double>(kMargin),
                        std::max(static_cast<double>(kMargin), frame.height - kMargin - 3 * line));
  for (const QString& l : lines) {
    const int left = static_cast<int>(std::lround(x)), top = static_cast<int>(std::lround(y));
    text.Write(left + 1, top + 1, kShadowColour, l);
    text.Write(left, top, kReadoutColour, l);
    y += line;
  }
}

}  // namespace zorvane

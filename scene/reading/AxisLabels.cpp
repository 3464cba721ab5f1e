// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/reading/AxisLabels.h"

#include <algorithm>
#include <cmath>

#include "scene/D3DColorPlane.h"

namespace zorvane {

namespace {

// Grid units between the grid's edge and a label's anchor.
constexpr double kEdgeMargin = 0.1;
// Pixels between the anchor and the label's nearest point, the most a label
// is pushed out to clear the newest row, and the step of that push.
constexpr double kAnchorGap = 3.0;
// With a step of 3 this allows 81 tries for a label, from 0 to 240 inclusive.
constexpr double kMaxPush = 240.0;
constexpr double kPushStep = 3.0;
// Pixels kept free between two labels side by side.
constexpr double kLabelGap = 4.0;

// The most labels one step of the linear axis may offer.
constexpr size_t kMostTicks = 40;

// Seconds between time labels, finest first: the layout tries them in this order and stops at the
// first that Accept takes, so they must stay ascending.
constexpr int32_t kTimeSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300};

// Twice the signed area of the triangle o, a, b: the sign tells which way the path turns at a, and
// zero means the three lie on one line. (0,0), (1,0), (0,1) gives 1.
double Cross(const Pixel& o, const Pixel& a, const Pixel& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain: after sorting, one pass forward builds one side of the hull and one pass back
// the other. Repeated points and points along an edge are dropped, so input all on one line leaves
// two points, which BoxMeetsOutline handles apart.
std::vector<Pixel> ConvexHull(std::vector<Pixel> points) {
  if (points.size() < 3)
    return points;
  std::sort(points.begin(), points.end(),
            [](const Pixel& a, const Pixel& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Pixel> hull(points.size() * 2);
  size_t k = 0;
  for (const Pixel& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0)
      --k;
    hull[k++] = p;
  }
  // The way back may not remove the last point of the forward chain, where the two sides meet;
  // this bound keeps it.
  const size_t lower = k + 1;
  for (size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
      --k;
    hull[k++] = points[i];
  }
  // The way back ends on the starting point again, so the final entry is a duplicate and is cut
  // off.
  hull.resize(k - 1);
  return hull;
}

bool InsideSurface(const LabelBox& box, const SceneView& view) {
  return box.x >= 0.0 && box.y >= 0.0 && box.x + box.width <= view.Width() &&
         box.y + box.height <= view.Height();
}

// Holds references only, so the view, the measure and the outlines must outlive it. Place
// overwrites label.box at each try, so after a false result the box means nothing.
struct Placement {
  const SceneView& view;
  const TextMeasure& measure;
  const std::vector<Outline>& outlines;

  // The label's box beside `anchor`, on the side away from `inward` (a
  // point towards the grid's inside); false when it cannot be placed whole
  // on the surface clear of the newest row.
  bool Place(AxisLabel& label, const Point3& inward) const {
    Pixel a, b;
    if (!view.Project(label.anchor, a) || !view.Project(inward, b))
      return false;
    double dx = a.x - b.x, dy = a.y - b.y;
    const double length = std::hypot(dx, dy);
    // When both points fall on the same pixel position there is no direction to normalise; the
    // label then goes straight down the screen.
    if (length < 1e-6) {
      dx = 0.0;
      dy = 1.0;
    } else {
      dx /= length;
      dy /= length;
    }
    const double w = measure.width(label.text), h = measure.lineHeight;
    // How far the box extends from its centre along the push direction. A 40 x 12 label pushed
    // straight down has a reach of 6, so its centre lies 3 + 6 = 9 pixels below the anchor and its
    // top 3 below.
    const double reach = std::fabs(dx) * w * 0.5 + std::fabs(dy) * h * 0.5;
    for (double push = 0.0; push <= kMaxPush; push += kPushStep) {
      const double distance = kAnchorGap + push + reach;
      // Whole pixels, as the text is drawn.
      label.box = {std::round(a.x + dx * distance - w * 0.5),
                   std::round(a.y + dy * distance - h * 0.5), w, h};
      // The first distance that clears the newest row decides: if the box is then partly off the
      // surface the label is given up, not pushed on.
      if (!BoxMeetsOutlines(label.box, outlines))
        return InsideSurface(label.box, view);
    }
    return false;
  }
};

bool Clear(const LabelBox& box, const std::vector<AxisLabel>& labels,
           const std::vector<LabelBox>& taken) {
  for (const AxisLabel& other : labels)
    if (box.Overlaps(other.box, kLabelGap))
      return false;
  for (const LabelBox& other : taken)
    if (box.Overlaps(other, kLabelGap))
      return false;
  return true;
}

// The candidates of one step, placed: those under a box already taken (or a
// label placed before) are left out; the others all, when none overlaps
// another; with `thinOut`, those that overlap none kept before them;
// otherwise nothing (false).
bool Accept(std::vector<AxisLabel>& candidates, const std::vector<AxisLabel>& placedBefore,
            const std::vector<LabelBox>& taken, bool thinOut, std::vector<AxisLabel>& out) {
  // Labels gather here and reach `out` only on success, so a step that fails leaves nothing behind
  // for the next one to clear away.
  std::vector<AxisLabel> kept;
  std::vector<LabelBox> blocked = taken;
  for (const AxisLabel& label : placedBefore)
    blocked.push_back(label.box);
  for (AxisLabel& label : candidates) {
    // A blocked candidate does not fail the step, as a coarser step might not avoid the box
    // either; a step can therefore be accepted with few labels or none.
    if (!Clear(label.box, {}, blocked))
      continue;
    // Earlier candidates win over later ones, so the callers' order of ticks is their order of
    // importance when thinning out.
    if (Clear(label.box, kept, {}))
      kept.push_back(label);
    else if (!thinOut)
      return false;
  }
  out.insert(out.end(), kept.begin(), kept.end());
  return true;
}

std::string SecondsText(int32_t seconds) {
  return std::to_string(seconds) + " s";
}

}  // namespace

bool LabelBox::Overlaps(const LabelBox& o, double gap) const {
  // The gap counts sideways only. With a gap of 4 on the same line, a box from 0 to 20 overlaps
  // one starting at 23 but not one starting at 24. Boxes that merely touch vertically do not
  // overlap.
  return x < o.x + o.width + gap && o.x < x + width + gap && y < o.y + o.height && o.y < y + height;
}

std::vector<TimeMark> TimeMarks(const SpectrumState& state, int32_t stepSeconds) {
  std::vector<TimeMark> marks;
  if (state.GridRows < 1 || stepSeconds < 1)
    return marks;
  const int32_t last = state.GridRows - 1;
  // The age is not reset between marks: both seconds and row ages grow, so one sweep over the rows
  // serves the whole list.
  int32_t age = 0;
  for (int32_t seconds = 0;; seconds += stepSeconds) {
    // The first row at least `seconds` old, then in between it and the one
    // before.
    while (age <= last && state.RowAge(age) < seconds)
      ++age;
    if (age > last)
      break;
    double position = age;
    if (age > 0) {
      const double younger = state.RowAge(age - 1), older = state.RowAge(age);
      // If rows 3 and 4 are 0.9 and 1.1 seconds old, the mark for 1 second lies at 3 + 0.1 / 0.2 =
      // 3.5. The test keeps the division from a zero gap.
      if (older > younger)
        position = age - 1 + (seconds - younger) / (older - younger);
    }
    marks.push_back({seconds, position});
  }
  return marks;
}

std::vector<double> FrequencyTicks(const FrequencyAxis& axis, double stepHz) {
  std::vector<double> ticks;
  const double low = axis.LowHz(), high = axis.HighHz();
  // Each tick is a product, not a running sum, so rounding errors do not build up. An axis from 30
  // to 250 Hz at step 100 gives 100 and 200; zero is left out. stepHz must be positive.
  for (double k = std::ceil(low / stepHz); k * stepHz <= high; k += 1.0)
    if (k > 0.0)
      ticks.push_back(k * stepHz);
  return ticks;
}

std::vector<double> LogFrequencyTicks(const FrequencyAxis& axis, int32_t tier) {
  struct Tick {
    double hz;
    int32_t tier;
  };
  static constexpr Tick kTicks[] = {{20, 1},   {50, 2},   {100, 0},  {200, 1},   {500, 2},
                                    {1000, 0}, {2000, 1}, {5000, 2}, {10000, 0}, {20000, 1}};
  std::vector<double> ticks;
  // Tiers add up: a higher tier returns the lower ones' values again, in ascending order, which is
  // why the layout checks for duplicates when it joins them.
  for (const Tick t : kTicks)
    if (t.tier <= tier && t.hz >= axis.LowHz() && t.hz <= axis.HighHz())
      ticks.push_back(t.hz);
  return ticks;
}

std::vector<Outline> NewestRowOutlines(const SceneView& view, const SpectrumState& state,
                                       const TD3DColorPlane* surface) {
  std::vector<Outline> outlines;
  if (state.GridBands < 1 || state.GridRows < 1)
    return outlines;
  // The surface's newest points are the first of each pair in strip 0; over
  // a cell it reaches at most its own point or half way to a neighbour's.
  const auto surfaceAt = [surface](int32_t band) {
    return static_cast<double>(surface->Strip(0)[2 * band].y);
  };
  // Ages -0.5 and 0.5 are the near and far edges of the newest row, whose centre is age 0.
  const double front = AgeZ(-0.5, state.GridRows), back = AgeZ(0.5, state.GridRows);
  for (int32_t band = 0; band < state.GridBands; ++band) {
    // Starting both at zero keeps the base plane inside the box, so even a cell of no height
    // covers its floor.
    double top = 0.0, bottom = 0.0;
    if (state.ShowColumns) {
      float height;
      state.ColumnCell(band, 0, height);
      top = std::max(top, static_cast<double>(height));
      bottom = std::min(bottom, static_cast<double>(height));
    }
    if (surface != nullptr && band < surface->Width) {
      // With points at 2 and 6 side by side, the lower one's cell reaches up to 4, half way to its
      // neighbour, and the higher one's up to 6. At the grid's edges the missing neighbour is
      // skipped.
      for (const int32_t neighbour : {band - 1, band, band + 1}) {
        if (neighbour < 0 || neighbour >= surface->Width)
          continue;
        const double h = (surfaceAt(band) + surfaceAt(neighbour)) * 0.5;
        top = std::max({top, h, surfaceAt(band)});
        bottom = std::min({bottom, h, surfaceAt(band)});
      }
    }
    std::vector<Pixel> corners;
    for (const double x : {BandX(band - 0.5, state.GridBands), BandX(band + 0.5, state.GridBands)})
      for (const double y : {bottom, top})
        for (const double z : {front, back}) {
          Pixel p;
          // Corners the view cannot project are left out and the hull is built from the rest. With
          // none left the outline is empty, and BoxMeetsOutline lets it block nothing.
          if (view.Project({x, y, z}, p))
            corners.push_back(p);
        }
    outlines.push_back(ConvexHull(std::move(corners)));
  }
  return outlines;
}

bool BoxMeetsOutlines(const LabelBox& box, const std::vector<Outline>& outlines) {
  for (const Outline& outline : outlines)
    if (BoxMeetsOutline(box, outline))
      return true;
  return false;
}

// Two convex shapes are apart exactly when a line along one of their edges separates them, so the
// outline has to be convex, as ConvexHull makes it. Shapes that only touch count as apart.
bool BoxMeetsOutline(const LabelBox& box, const Outline& outline) {
  if (outline.empty())
    return false;
  const Pixel corners[4] = {{box.x, box.y},
                            {box.x + box.width, box.y},
                            {box.x + box.width, box.y + box.height},
                            {box.x, box.y + box.height}};
  // Separating axes: the box's two, then the outline's edge normals.
  double minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
  for (const Pixel& p : outline) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  if (maxX <= box.x || minX >= box.x + box.width || maxY <= box.y || minY >= box.y + box.height)
    return false;
  const size_t n = outline.size();
  // A point or a line has no edge normals worth testing, so the bounding box test above is the
  // answer; for a slanted line this may report an overlap where there is none, which only pushes a
  // label further out.
  if (n < 3)
    return true;
  for (size_t i = 0; i < n; ++i) {
    const Pixel& a = outline[i];
    const Pixel& b = outline[(i + 1) % n];
    // The normal needs no unit length, because box and outline are projected on it alike and only
    // compared with each other.
    const double nx = b.y - a.y, ny = a.x - b.x;
    double outlineMin = 1e300, outlineMax = -1e300, boxMin = 1e300, boxMax = -1e300;
    for (const Pixel& p : outline) {
      const double s = p.x * nx + p.y * ny;
      outlineMin = std::min(outlineMin, s);
      outlineMax = std::max(outlineMax, s);
    }
    for (const Pixel& p : corners) {
      const double s = p.x * nx + p.y * ny;
      boxMin = std::min(boxMin, s);
      boxMax = std::max(boxMax, s);
    }
    if (boxMax <= outlineMin || boxMin >= outlineMax)
      return false;
  }
  return true;
}

// Frequencies are laid out first and the times must then keep clear of them, so when room is short
// the frequencies win. The newest row's outlines are worked out once and serve every try.
std::vector<AxisLabel> LayOutAxisLabels(const SceneView& view, const SpectrumState& state,
                                        const TD3DColorPlane* surface, const TextMeasure& measure,
                                        const std::string& decimalPoint,
                                        const std::vector<LabelBox>& taken) {
  std::vector<AxisLabel> labels;
  if (state.GridBands < 1 || state.GridRows < 1)
    return labels;
  const std::vector<Outline> outlines = NewestRowOutlines(view, state, surface);
  const Placement placement{view, measure, outlines};
  const FrequencyAxis axis = state.AxisInUse();

  // The frequencies along the front edge, just before the newest row.
  const double frontZ = AgeZ(-0.5, state.GridRows) - kEdgeMargin;
  const auto frequencyLabels = [&](const std::vector<double>& ticks) {
    std::vector<AxisLabel> placed;
    for (const double hz : ticks) {
      AxisLabel label;
      label.kind = AxisLabel::Kind::Frequency;
      label.value = hz;
      label.text = FrequencyText(hz, decimalPoint);
      // BandX counts from band centres, so the half band shifts the axis position: position 0
      // lands on the left edge of band 0.
      label.anchor = {BandX(axis.PositionOf(hz) - 0.5, state.GridBands), 0.0, frontZ};
      if (placement.Place(label, {label.anchor.x, 0.0, label.anchor.z + 1.0}))
        placed.push_back(label);
    }
    return placed;
  };
  std::vector<std::vector<double>> steps;
  if (axis.Logarithmic()) {
    // One list, the decades first, then the values between them where they
    // find room.
    std::vector<double> ticks = LogFrequencyTicks(axis, 0);
    // Appending tier by tier keeps the decades ahead of the finer values. This single list is also
    // the last step, so Accept thins it out and a decade wins over a finer value beside it.
    for (int32_t tier = 1; tier <= 2; ++tier)
      for (const double hz : LogFrequencyTicks(axis, tier))
        if (std::find(ticks.begin(), ticks.end(), hz) == ticks.end())
          ticks.push_back(hz);
    steps.push_back(std::move(ticks));
  } else {
    const double span = axis.HighHz() - axis.LowHz();
    // Begins at or below the finest step that could fit. An axis from 0 to 20000 Hz gives 20000 /
    // 40 = 500, so the decade is 100; steps 100 and 200 offer 200 and 100 ticks and are skipped,
    // and 500 offers 40 and is the first kept.
    for (double decade =
             std::pow(10.0, std::floor(std::log10(span / static_cast<double>(kMostTicks))));
         decade < 1e6; decade *= 10.0) {
      for (const double m : {1.0, 2.0, 5.0}) {
        std::vector<double> ticks = FrequencyTicks(axis, m * decade);
        if (ticks.size() > kMostTicks)
          continue;
        if (ticks.empty())
          break;
        steps.push_back(std::move(ticks));
        // One tick is as sparse as the list gets, so this ends the inner loop and the check below
        // ends the outer one.
        if (steps.back().size() == 1)
          break;
      }
      if (!steps.empty() && steps.back().size() <= 1)
        break;
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    std::vector<AxisLabel> candidates = frequencyLabels(steps[i]);
    // Thinning is allowed for the last step only, where Accept cannot fail; earlier steps must fit
    // without overlaps or give way to the next.
    if (Accept(candidates, {}, taken, i + 1 == steps.size(), labels))
      break;
  }
  // Only frequencies are in the list at this point; the sort undoes the order of importance used
  // for the logarithmic axis.
  std::sort(labels.begin(), labels.end(),
            [](const AxisLabel& a, const AxisLabel& b) { return a.value < b.value; });

  // The times along the side nearer the eye, or along the other one when
  // only that one has room for "0 s".
  const double leftX = BandX(-0.5, state.GridBands) - kEdgeMargin;
  const double rightX = BandX(state.GridBands - 0.5, state.GridBands) + kEdgeMargin;
  const double middleZ = AgeZ((state.GridRows - 1) * 0.5, state.GridRows);
  // Compares the depth at the middle of each side; on a tie the left side is taken.
  const bool leftNearer = view.Depth({leftX, 0.0, middleZ}) <= view.Depth({rightX, 0.0, middleZ});
  const auto timeLabels = [&](bool left) {
    const double sideX = left ? leftX : rightX;
    const double inwardX = left ? 1.0 : -1.0;
    std::vector<AxisLabel> placed;
    for (size_t i = 0; i < std::size(kTimeSteps); ++i) {
      std::vector<AxisLabel> candidates;
      const std::vector<TimeMark> marks = TimeMarks(state, kTimeSteps[i]);
      for (const TimeMark& mark : marks) {
        AxisLabel label;
        label.kind = AxisLabel::Kind::Time;
        label.value = mark.seconds;
        label.text = SecondsText(mark.seconds);
        label.anchor = {sideX, 0.0, AgeZ(mark.age, state.GridRows)};
        if (placement.Place(label, {sideX + inwardX, 0.0, label.anchor.z}))
          candidates.push_back(label);
      }
      // When a step yields one mark or none, coarser steps can offer no more, so thinning starts
      // here already. Marks ascend from 0, so "0 s" has first claim on the room.
      const bool last = i + 1 == std::size(kTimeSteps) || marks.size() <= 1;
      if (Accept(candidates, labels, taken, last, placed))
        break;
    }
    return placed;
  };
  const auto hasNow = [](const std::vector<AxisLabel>& placed) {
    // Marks start at zero and Accept keeps their order, so "0 s" can only be at the front.
    return !placed.empty() && placed.front().value == 0.0;
  };
  std::vector<AxisLabel> times = timeLabels(leftNearer);
  if (!hasNow(times)) {
    std::vector<AxisLabel> other = timeLabels(!leftNearer);
    // Having "0 s" outweighs the number of labels: one label with it on the far side replaces
    // three without it. If neither side has it, the far side must offer more labels to be chosen.
    if (hasNow(other) || other.size() > times.size())
      times = std::move(other);
  }
  labels.insert(labels.end(), times.begin(), times.end());
  return labels;
}

}  // namespace zorvane

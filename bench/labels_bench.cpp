// SPDX-License-Identifier: GPL-3.0-or-later
// What "Popisky" adds to a frame on the largest grid (64 x 64, columns and
// surface, a level in every cell): laying out both scales, picking the cell
// under the pointer, and refining the newest row's peak.

#include <benchmark/benchmark.h>

#include <random>

#include "audio/SpectrumPeak.h"
#include "audio/SpectrumState.h"
#include "scene/draw/SpectrumSurface.h"
#include "scene/reading/AxisLabels.h"
#include "scene/reading/CellPicking.h"

namespace {

using namespace zorvane;

// A full grid of random levels from a random block pair, as a busy sound
// leaves it.
class BusyGrid {
 public:
  explicit BusyGrid(bool logFrequency) {
    state.UseColors = state.ShowColumns = state.ShowSurface = true;
    state.SetLogFrequency(logFrequency);
    state.SetGridSize(64, 64);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::vector<int16_t> block(2048);
    for (int row = 0; row < 64; ++row) {
      for (auto& s : block)
        s = static_cast<int16_t>(sample(random));
      state.StoreBlock(block.data());
      state.MakeNewRow();
    }
    state.FillSurface();
  }
  SceneState state;
};

TextMeasure Measure() {
  return {[](const std::string& text) { return 6.0 * static_cast<double>(text.size()); }, 13.0};
}

void BM_LayOutAxisLabels_64x64(benchmark::State& s) {
  BusyGrid grid(s.range(0) != 0);
  const SceneView view = SceneView::For(SceneControls{}, grid.state.DistanceOffset, 1920, 1080);
  for (auto _ : s)
    benchmark::DoNotOptimize(
        LayOutAxisLabels(view, grid.state, grid.state.ShownSurface(), Measure(), ",", {}));
}
BENCHMARK(BM_LayOutAxisLabels_64x64)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PickCell_64x64(benchmark::State& s) {
  BusyGrid grid(true);
  const SceneControls controls;
  const SceneView view = SceneView::For(controls, grid.state.DistanceOffset, 1920, 1080);
  for (auto _ : s)
    benchmark::DoNotOptimize(
        PickCell(view, grid.state, grid.state.ShownSurface(), controls, {960.0, 600.0}));
}
BENCHMARK(BM_PickCell_64x64)->Unit(benchmark::kMicrosecond);

void BM_NewestPeak_64(benchmark::State& s) {
  BusyGrid grid(true);
  for (auto _ : s)
    benchmark::DoNotOptimize(NewestPeak(grid.state));
}
BENCHMARK(BM_NewestPeak_64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

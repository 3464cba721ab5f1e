// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the spectrum core. Prints, after the usual table, the ratio of
// TFastFT::Execute to FFTW's single-precision real-to-complex transform of the
// same 4096 samples, measured in the same run.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/FastFT.h"
#include "audio/SpectrumState.h"
#include "bench/RecordingReporter.h"
#include "scene/draw/SpectrumSurface.h"

namespace {

using namespace zorvane;

constexpr int kPoints = 4096;

std::vector<int16_t> RandomSamples(size_t n) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> x(n);
  for (auto& s : x)
    s = static_cast<int16_t>(dist(rng));
  return x;
}

void BM_TFastFT_Execute(benchmark::State& state) {
  const std::vector<int16_t> samples = RandomSamples(kPoints);
  TFastFT fft(samples.data(), kPoints);
  for (auto _ : state) {
    fft.Execute(0);
    benchmark::DoNotOptimize(fft.Output.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TFastFT_Execute);

// FFTW planned once with FFTW_MEASURE; the timed loop is the transform alone
// (the int16 -> float conversion is left out, which favours FFTW).
void BM_FFTW_r2c(benchmark::State& state) {
  const std::vector<int16_t> samples = RandomSamples(kPoints);
  float* in = fftwf_alloc_real(kPoints);
  fftwf_complex* out = fftwf_alloc_complex(kPoints / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kPoints, in, out, FFTW_MEASURE);
  for (int i = 0; i < kPoints; ++i)
    in[i] = samples[static_cast<size_t>(i)];
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_FFTW_r2c);

class Grid64 : public SceneState {
 public:
  Grid64() {
    LevelGain = 1.0f;
    HeightScale = 1.0f;
    StartBin = 2;
    UseColors = true;
    ShowColumns = true;
    ShowSurface = true;
    SetGridSize(64, 64);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 12000);
    for (auto& l : SpectrumHistory)
      l = static_cast<int16_t>(level(rng));
    const std::vector<int16_t> block = RandomSamples(2048);
    BlockArrived(block.data(), 4096);
    BlockArrived(block.data(), 8192);
  }
};

// FFT over the sample buffer, magnitudes of 64 bins and the shift of 64 x 63.
void BM_NewRow_64x64(benchmark::State& state) {
  Grid64 grid;
  for (auto _ : state) {
    grid.MakeNewRow();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NewRow_64x64);

// One refill of the 64 x 64 surface from the cell function: positions,
// colours and smooth normals of 8064 vertices.
void BM_SurfaceFill_64x64(benchmark::State& state) {
  Grid64 grid;
  for (auto _ : state) {
    grid.FillSurface();
    benchmark::DoNotOptimize(grid.Surface.SurfacePlane->Vertices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SurfaceFill_64x64);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  zorvane::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto ours = reporter.nanoseconds.find("BM_TFastFT_Execute");
  const auto fftw = reporter.nanoseconds.find("BM_FFTW_r2c");
  if (ours != reporter.nanoseconds.end() && fftw != reporter.nanoseconds.end())
    std::printf("\nTFastFT::Execute / FFTW r2c (4096 points): %.2f x  (%.2f us vs %.2f us)\n",
                ours->second / fftw->second, ours->second / 1e3, fftw->second / 1e3);
  return 0;
}

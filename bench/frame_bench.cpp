// SPDX-License-Identifier: GPL-3.0-or-later
// The frame benchmark: the real scene code (DrawScene through the
// device) at 640 x 480 for a fixed random history, against the same vertices
// drawn by the plainest GL path (one upload, one draw per captured run),
// for 16, 24, 32 and 64 bands, columns, surface and both, triangle strips,
// lit. The program's presented frame against the floor (the same geometry
// from static buffers, in the device's pieces, and the same text) at 8, 24
// and 64 bands, columns, surface and both, still and with a new row every
// sixth frame.
// Also the whole frame with its overlay text and presentation, with no
// new row, a new row every sixth frame (about the program's 21.5 rows a
// second at 127 frames a second) and one every frame, each with the bytes of
// vertices and indices the device handed to GL per frame. Each iteration ends
// in glFinish, so the software renderer's work is inside it.
//
// Every timing also counts the minor page faults of the whole process
// (getrusage) per frame. The heap is set up as the program sets it
// (KeepFrameMemory); with ZORVANE_BENCH_DEFAULT_HEAP=1 glibc's defaults stay,
// which shows the faults Mesa's per-frame memory costs without it.
//
// Run it under a virtual X server pinned to two CPUs (scripts/bench does):
//   taskset -c 0,1 tests/render/run-under-xvfb build-release/bench/frame_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/Spec_f.h"
#include "bench/RecordingReporter.h"
#include "bench/SceneReplay.h"
#include "controls/Nahled_f.h"
#include "platform/display/FrameMemory.h"
#include "platform/wavein/ScriptedWaveIn.h"

namespace {

using namespace zorvane;

TSpecF* g_window = nullptr;

enum Content { kColumns = 1, kSurface = 2, kBoth = 3 };
const char* ContentName(int content) {
  return content == kColumns ? "columns" : content == kSurface ? "surface" : "both";
}

void Prepare(int bands, int content) {
  TSpecF& w = *g_window;
  w.SetGridSize(bands, bands);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> level(0, 8000);
  for (auto& l : w.SpectrumHistory)
    l = static_cast<int16_t>(level(rng));
  w.NahledF->ChSloupce->setChecked((content & kColumns) != 0);
  w.NahledF->ChPlocha->setChecked((content & kSurface) != 0);
  w.FillSurface();
  w.RowPrimitiveTypes.fill(D3DPT_TRIANGLESTRIP);
  w.DXDraw->MakeCurrent();
}

// Minor page faults of the whole process so far.
int64_t MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Finish() {
  QOpenGLContext::currentContext()->functions()->glFinish();
}

// Scene and plain frames alternate within one benchmark, so both see the
// same machine state; each is timed on its own.
struct PairTimes {
  double sceneNs = 0, plainNs = 0;
  int64_t frames = 0, sceneFaults = 0, plainFaults = 0;
  int32_t runs = 0;
  size_t vertices = 0;
};
std::map<std::string, PairTimes> g_pairs;
// Per frame of BM_Frame, by its name.
std::map<std::string, double> g_frameFaults, g_frameBytes;
// Frames of BM_Frame in all its runs, the library's trial runs too (a
// profile of the whole benchmark divides by these).
std::map<std::string, int64_t> g_framesDrawn;

// A new row of noise, then the surface refill, as the recorder's data
// message makes them. The blocks of noise are made once: 17 of them in turn
// make every row another than the one it replaces (64 rows before), and the
// profile of the program's own code holds no random number generator.
void NewRow() {
  static const std::vector<std::vector<int16_t>> blocks = [] {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-6000, 6000);
    std::vector<std::vector<int16_t>> made(17,
                                           std::vector<int16_t>(SpectrumState::kBlockBytes / 2));
    for (auto& block : made)
      for (int16_t& b : block)
        b = static_cast<int16_t>(sample(random));
    return made;
  }();
  static size_t next = 0;
  g_window->StoreBlock(blocks[next].data());
  next = (next + 1) % blocks.size();
  g_window->MakeNewRow();
  g_window->FillSurface();
}

void BM_SceneVsPlain(benchmark::State& state, int bands, int content) {
  Prepare(bands, content);
  D3DDevice& device = *g_window->DXDraw->Device();
  bench::SceneCapture capture;
  bench::CaptureNextScene(device, &capture);
  g_window->Loop().DrawScene();
  Finish();
  const D3DRECT whole{0, 0, device.SurfaceWidth(), device.SurfaceHeight()};
  PairTimes& times = g_pairs[std::string(ContentName(content)) + "/" + std::to_string(bands)];
  QElapsedTimer clock;
  for (auto _ : state) {
    const int64_t faults0 = MinorFaults();
    clock.start();
    g_window->Loop().DrawScene();
    Finish();
    const qint64 scene = clock.nsecsElapsed();
    const int64_t faults1 = MinorFaults();
    clock.start();
    device.Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    bench::DrawCaptured(device, capture);
    Finish();
    const qint64 plain = clock.nsecsElapsed();
    times.sceneFaults += faults1 - faults0;
    times.plainFaults += MinorFaults() - faults1;
    times.sceneNs += static_cast<double>(scene);
    times.plainNs += static_cast<double>(plain);
    ++times.frames;
    state.SetIterationTime(static_cast<double>(scene + plain) * 1e-9);
  }
  times.runs = device.LastSceneRuns();
  times.vertices = capture.vertices.size();
  state.counters["scene ms"] = times.sceneNs / static_cast<double>(times.frames) / 1e6;
  state.counters["plain ms"] = times.plainNs / static_cast<double>(times.frames) / 1e6;
  state.counters["runs"] = times.runs;
  state.counters["scene faults"] =
      static_cast<double>(times.sceneFaults) / static_cast<double>(times.frames);
  state.counters["plain faults"] =
      static_cast<double>(times.plainFaults) / static_cast<double>(times.frames);
}

// The program's whole presented frame (scene, overlay, flip), a new row
// before every `rowEvery`th (none for 0), against the floor: the same
// geometry from static buffers uploaded once, each run in the pieces the
// device cuts it into, the same overlay text (the program's last frame's,
// drawn again), cleared and presented the same way. Alternating, as in
// BM_SceneVsPlain.
struct FloorTimes {
  double frameNs = 0, floorNs = 0;
  int64_t frames = 0;
  uint64_t bytes = 0;
};
std::map<std::string, FloorTimes> g_floors;

std::string FloorName(int bands, int content, int64_t rowEvery) {
  return std::string(ContentName(content)) + "/" + std::to_string(bands) + "/" +
         (rowEvery == 0 ? std::string("no-new-row") : "row-every-" + std::to_string(rowEvery));
}

void BM_FrameVsFloor(benchmark::State& state, int bands, int content, int64_t rowEvery) {
  Prepare(bands, content);
  D3DDevice& device = *g_window->DXDraw->Device();
  bench::SceneCapture capture;
  bench::CaptureNextScene(device, &capture);
  g_window->DXTimerTimer(1);
  QCoreApplication::processEvents();
  g_window->DXDraw->MakeCurrent();
  bench::UploadStatic(device, capture);
  Finish();
  const D3DRECT whole{0, 0, device.SurfaceWidth(), device.SurfaceHeight()};
  FloorTimes& times = g_floors[FloorName(bands, content, rowEvery)];
  QElapsedTimer clock;
  for (auto _ : state) {
    const uint64_t bytes = device.UploadedBytes();
    clock.start();
    if (rowEvery > 0 && times.frames % rowEvery == 0)
      NewRow();
    g_window->DXTimerTimer(1);
    QCoreApplication::processEvents();
    g_window->DXDraw->MakeCurrent();
    Finish();
    const qint64 frame = clock.nsecsElapsed();
    times.bytes += device.UploadedBytes() - bytes;
    clock.start();
    device.Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    bench::DrawStatic(device, capture);
    g_window->DXDraw->Text().DrawShown(device.Framebuffer(), device.SurfaceWidth(),
                                       device.SurfaceHeight());
    g_window->DXDraw->Flip();
    QCoreApplication::processEvents();
    g_window->DXDraw->MakeCurrent();
    Finish();
    const qint64 floor = clock.nsecsElapsed();
    times.frameNs += static_cast<double>(frame);
    times.floorNs += static_cast<double>(floor);
    ++times.frames;
    state.SetIterationTime(static_cast<double>(frame + floor) * 1e-9);
  }
  const double frames = static_cast<double>(std::max<int64_t>(times.frames, 1));
  state.counters["frame fps"] = 1e9 * frames / times.frameNs;
  state.counters["floor fps"] = 1e9 * frames / times.floorNs;
  state.counters["bytes"] = static_cast<double>(times.bytes) / frames;
}

// The whole frame loop: scene, overlay text, flip and the window showing it,
// with a new row before every `rowEvery`th frame (none for 0).
void BM_Frame(benchmark::State& state, const std::string& name, int bands, int64_t rowEvery) {
  Prepare(bands, kBoth);
  D3DDevice& device = *g_window->DXDraw->Device();
  g_window->DXTimerTimer(1);  // the first frame after the set-up uploads the grid
  Finish();
  const int64_t faults = MinorFaults();
  const uint64_t bytes = device.UploadedBytes();
  int64_t frames = 0;
  for (auto _ : state) {
    if (rowEvery > 0 && frames % rowEvery == 0)
      NewRow();
    g_window->DXTimerTimer(1);
    QCoreApplication::processEvents();
    g_window->DXDraw->MakeCurrent();
    Finish();
    ++frames;
  }
  g_framesDrawn[name] += frames;
  const auto perFrame = static_cast<double>(std::max<int64_t>(frames, 1));
  g_frameFaults[name] = static_cast<double>(MinorFaults() - faults) / perFrame;
  g_frameBytes[name] = static_cast<double>(device.UploadedBytes() - bytes) / perFrame;
  state.counters["faults"] = g_frameFaults[name];
  state.counters["bytes"] = g_frameBytes[name];
}

std::string FrameName(int bands, int rowEvery) {
  return "Frame/both/" + std::to_string(bands) + "/" +
         (rowEvery == 0 ? std::string("no-new-row") : "row-every-" + std::to_string(rowEvery));
}

// The time of the run named `name` (the reporter's names add the run's
// suffixes).
const double* FrameTime(const RecordingReporter& reporter, const std::string& name) {
  for (const auto& [run, ns] : reporter.nanoseconds)
    if (run == name || run.rfind(name + "/", 0) == 0)
      return &ns;
  return nullptr;
}

void Register() {
  for (int content : {kColumns, kSurface, kBoth})
    for (int bands : {16, 24, 32, 64})
      benchmark::RegisterBenchmark(
          (std::string("SceneVsPlain/") + ContentName(content) + "/" + std::to_string(bands))
              .c_str(),
          [bands, content](benchmark::State& state) { BM_SceneVsPlain(state, bands, content); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
  for (int content : {kColumns, kSurface, kBoth})
    for (int bands : {8, 24, 64})
      for (int64_t rowEvery : {0, 6})
        benchmark::RegisterBenchmark(
            ("FrameVsFloor/" + FloorName(bands, content, rowEvery)).c_str(),
            [bands, content, rowEvery](benchmark::State& state) {
              BM_FrameVsFloor(state, bands, content, rowEvery);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
  for (int bands : {24, 64})
    for (int rowEvery : {0, 6, 1}) {
      const std::string name = FrameName(bands, rowEvery);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [name, bands, rowEvery](benchmark::State& state) {
                                     BM_Frame(state, name, bands, rowEvery);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
  const char* defaultHeap = std::getenv("ZORVANE_BENCH_DEFAULT_HEAP");
  if (defaultHeap == nullptr || std::string(defaultHeap) != "1")
    KeepFrameMemory();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;

  // The scripted source: a running capture that brings no sound.
  auto script = std::make_shared<WaveInScript>();
  SetWaveInSource(script->Factory());
  TSpecF window(QStringList{QStringLiteral("zorvane")});
  g_window = &window;
  window.DXTimer.SetEnabled(false);
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (!window.DXDraw->CanDraw() && waited.elapsed() < 10000)
    QCoreApplication::processEvents();
  if (!window.DXDraw->CanDraw()) {
    std::fprintf(stderr, "frame_bench: the display did not come up\n");
    return 1;
  }

  Register();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-8s %5s %10s %10s %7s %9s %9s %13s %13s\n", "content", "bands", "scene ms",
              "plain ms", "ratio", "runs", "vertices", "scene faults", "plain faults");
  for (int content : {kColumns, kSurface, kBoth})
    for (int bands : {16, 24, 32, 64}) {
      const auto it = g_pairs.find(std::string(ContentName(content)) + "/" + std::to_string(bands));
      if (it == g_pairs.end() || it->second.frames == 0)
        continue;
      const PairTimes& t = it->second;
      const double frames = static_cast<double>(t.frames);
      std::printf("%-8s %5d %10.3f %10.3f %7.3f %9d %9zu %13.1f %13.1f\n", ContentName(content),
                  bands, t.sceneNs / frames / 1e6, t.plainNs / frames / 1e6, t.sceneNs / t.plainNs,
                  t.runs, t.vertices, static_cast<double>(t.sceneFaults) / frames,
                  static_cast<double>(t.plainFaults) / frames);
    }
  std::printf("\n%-30s %10s %10s %7s %12s\n", "presented frame", "frame fps", "floor fps", "ratio",
              "bytes/frame");
  for (const auto& [name, t] : g_floors) {
    if (t.frames == 0)
      continue;
    const double frames = static_cast<double>(t.frames);
    std::printf("%-30s %10.1f %10.1f %7.3f %12.0f\n", name.c_str(), 1e9 * frames / t.frameNs,
                1e9 * frames / t.floorNs, t.floorNs / t.frameNs,
                static_cast<double>(t.bytes) / frames);
  }
  for (int bands : {24, 64})
    for (int rowEvery : {0, 6, 1}) {
      const std::string name = FrameName(bands, rowEvery);
      if (const double* ns = FrameTime(reporter, name))
        std::printf(
            "whole frame, both, %d x %d, %s: %.3f ms = %.1f frames per second, %.1f page "
            "faults and %.0f bytes to GL a frame (%lld frames in all runs)\n",
            bands, bands, name.substr(name.rfind('/') + 1).c_str(), *ns / 1e6, 1e9 / *ns,
            g_frameFaults[name], g_frameBytes[name], static_cast<long long>(g_framesDrawn[name]));
    }
  return 0;
}

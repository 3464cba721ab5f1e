// SPDX-License-Identifier: GPL-3.0-or-later
// Mesa's software renderer frees a finished scene's fence from the draw call
// that reuses the scene, without waiting for the rasteriser thread that
// counted itself done last to unlock the fence's mutex; that unlock then
// writes into freed memory (platform/d3d/RasterFences.h). The probe preloaded
// into this test (tests/support/FenceWindowProbe.cpp) holds every rasteriser
// thread a moment between counting itself done and unlocking, and counts
// the mutexes destroyed still locked: frames drawn through the device must
// destroy none.

#include <dlfcn.h>
#include <sched.h>

#include <QCheckBox>
#include <array>
#include <cstdlib>
#include <random>

#include "RenderFixture.h"
#include "controls/RadioGroup.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {
namespace {

using ProbeCounts = void (*)(long* widened, long* destroyed);

// Two rasteriser threads on two of this process's processors, set before
// the renderer starts (as on the two loaded CPUs where the fault was seen):
// the GUI thread then reuses scenes while a rasteriser is held in its signal.
const bool kTwoProcessors = [] {
  setenv("LP_NUM_THREADS", "2", 1);
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  return sched_setaffinity(0, sizeof two, &two) == 0;
}();

class FenceRender : public RenderTest {};

TEST_F(FenceRender, FencesOutliveTheRasteriserThreadsThatSignalThem) {
  const auto counts =
      reinterpret_cast<ProbeCounts>(dlsym(RTLD_DEFAULT, "zorvane_fence_probe_counts"));
  ASSERT_NE(counts, nullptr) << "the fence probe is not preloaded (LD_PRELOAD)";
  ASSERT_TRUE(kTwoProcessors);
  view().RGRastr->setItemIndex(1);  // 24 x 24
  view().ChSloupce->setChecked(true);
  view().ChPlocha->setChecked(true);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> level(0, 9000);
  long widenedBefore = 0, destroyedBefore = 0;
  counts(&widenedBefore, &destroyedBefore);

  // Every frame hands GL the whole grid again, in pieces with flushes
  // between them, as a frame with a new row does; no swap waits for one.
  display().MakeCurrent();
  std::array<Vertex, kColumnScratchVertices> columnVertices{};
  for (int frame = 0; frame < 1000; ++frame) {
    for (auto& l : window().SpectrumHistory)
      l = static_cast<int16_t>(level(random));
    window().FillSurface();
    device().DropKept();
    DrawScene(device(), window(), window().Surface().Shown(window()), window().Controls(),
              0x203040u, columnVertices.data());
    device().EndFrame();
  }
  display().MakeCurrent();
  device().ReleaseResources();

  long widened = 0, destroyed = 0;
  counts(&widened, &destroyed);
  EXPECT_GT(widened - widenedBefore, 1000) << "the rasteriser threads signalled nothing";
  EXPECT_EQ(destroyed - destroyedBefore, 0) << "fences freed while their threads held them";
}

}  // namespace
}  // namespace zorvane

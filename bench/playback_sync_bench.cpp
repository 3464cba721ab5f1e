// SPDX-License-Identifier: GPL-3.0-or-later
// How closely the picture of a sound file keeps step with what is heard,
// through a private sound server (PulseAudio, or PipeWire with
// pipewire-pulse: ZORVANE_TEST_SERVER=pulseaudio|pipewire, else the one
// installed). A click track (after two seconds, one click as the last frame of every eleventh
// block of 2048 frames, 44.1 kHz) plays through the file source into the
// server's null sink; the sink's monitor is recorded with the latency the
// server reports, so each click has the time it was heard. For each click:
//   the time from the click on the monitor to the arrival of the block that
//   ends with it (the moment its row is made), in ms; positive: the row is
//   late.
// Printed: every figure's median, the 90th percentile and the extremes.
//
//   build/bench/playback_sync_bench [clicks]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/SpectrumState.h"
#include "audio/WaveRec.h"
#include "platform/wavein/SoundFileWaveIn.h"
#include "tests/capture/MonitorRecording.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/MessageLog.h"
#include "tests/support/SoundFiles.h"

namespace zorvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr size_t kBlockFrames = 2048;
constexpr int kLoud = 3000;
// Two seconds before the first click: the monitor's reported latency settles
// in the first second of a stream (its first click comes some 60 ms off the
// beat the later ones and the blocks keep).
constexpr size_t kLeadBlocks = 44;

int Run(int clicks) {
  test::PulseDaemon daemon;
  if (!daemon.Ready()) {
    std::fprintf(stderr, "no sound server: %s\n", daemon.Log().c_str());
    return 1;
  }
  test::MonitorRecording monitor(test::PulseDaemon::kSink);
  if (!monitor.Ready()) {
    std::fprintf(stderr, "no monitor: %s\n", monitor.Failure().c_str());
    return 1;
  }
  const std::string path = daemon.Dir() + "/clicks.wav";
  std::vector<int16_t> samples(kBlockFrames * static_cast<size_t>(kLeadBlocks + 11 * clicks), 0);
  for (int k = 0; k < clicks; ++k)
    samples[kBlockFrames * static_cast<size_t>(kLeadBlocks + 11 * k) - 1] = 24000;
  if (const std::string error = test::WriteSamplesFile(path, samples, kRate); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  test::EnsureApp();
  // The monitor's sound flows before the file starts.
  test::RunUntil([&] { return monitor.Count() > kRate / 5; }, std::chrono::seconds(3));
  SetWaveInSource(SoundFileSource(path, false, std::make_shared<SoundFileOutput>()));
  test::MessageLog log;
  std::mutex lock;
  std::vector<std::pair<Clock::time_point, size_t>> arrivals;
  auto* recorder = new TWaveRec(log.Handle(), true);
  recorder->SetFormatCode(WAVE_FORMAT_4M16);
  recorder->SetBufferSize(kBlockFrames * 2);
  recorder->SetBufferCount(5);
  recorder->SetOnData([&](const void* data) {
    const Clock::time_point now = Clock::now();
    const auto* block = static_cast<const int16_t*>(data);
    for (size_t i = 0; i < kBlockFrames; ++i)
      if (block[i] > kLoud) {
        std::lock_guard guard(lock);
        arrivals.emplace_back(now, i);
      }
  });
  if (!recorder->Open()) {
    std::fprintf(stderr, "the file source did not open\n");
    return 1;
  }
  log.WaitForCount(WM_RECORDER_END, 1, std::chrono::seconds(10 + clicks));
  recorder->Close();
  SetWaveInSource(nullptr);

  std::vector<double> delays;
  size_t from = 0;
  std::lock_guard guard(lock);
  for (const auto& [at, clickAt] : arrivals) {
    const std::optional<size_t> click = monitor.FirstLoud(from, kLoud);
    if (!click)
      break;
    const Clock::time_point blockHeard =
        monitor.TimeOf(*click) +
        std::chrono::microseconds(static_cast<int64_t>(kBlockFrames - 1 - clickAt) * 1000000 /
                                  kRate);
    delays.push_back(std::chrono::duration<double, std::milli>(at - blockHeard).count());
    if (std::getenv("ZORVANE_BENCH_DEBUG"))
      std::printf("click %zu: monitor %.1f arrival %.1f\n", delays.size(),
                  std::chrono::duration<double, std::milli>(blockHeard - arrivals[0].first).count(),
                  std::chrono::duration<double, std::milli>(at - arrivals[0].first).count());
    from = *click + kRate / 100;
  }
  if (delays.empty()) {
    std::fprintf(stderr, "no click was heard\n");
    return 1;
  }
  if (std::getenv("ZORVANE_BENCH_ALL"))
    for (double d : delays)
      std::printf("%.1f ", d);
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) { return delays[static_cast<size_t>(q * (delays.size() - 1) + 0.5)]; };
  std::printf("server %s, %zu clicks of %d\n", test::ServerName(daemon.Kind()), delays.size(),
              clicks);
  std::printf("click on the monitor -> its block (ms): median %.1f  p90 %.1f  min %.1f  max %.1f\n",
              at(0.5), at(0.9), delays.front(), delays.back());
  return 0;
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  return zorvane::Run(clicks);
}

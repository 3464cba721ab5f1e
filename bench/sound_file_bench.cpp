// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings: what decoding costs and how soon a file's sound arrives.
//
// BM_Decode: one second of sound decoded, mixed to mono, resampled to
// 44100 Hz and converted to 16 bits by SoundFileReader, from a 48 kHz stereo
// file (FLAC, Ogg Vorbis, MP3); cpu_pct is the share of one core that
// playing it in real time takes (the target for FLAC: under 1 %).
// BM_OpenToFirstBlock: from the recorder's Open on a sound file to its first
// full block of 2048 samples, the one the first history row is made of; the
// block's own 46.4 ms of sound are part of it, as with a device.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/WaveRec.h"
#include "media/SoundFileReader.h"
#include "platform/wavein/SoundFileWaveIn.h"
#include "tests/support/SoundFiles.h"

namespace {

using namespace zorvane;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A 48 kHz stereo file of two tones, written once per format.
std::string File(int format, const char* extension) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zorvane-bench-" + std::to_string(::getpid()) + extension))
                               .string();
  if (!std::filesystem::exists(path)) {
    test::ToneFile tone;
    tone.format = format;
    tone.rate = 48000;
    tone.channels = 2;
    tone.seconds = 20.0;
    tone.hz = 441.0;
    if (const std::string error = test::WriteToneFile(path, tone); !error.empty())
      return {};
  }
  return path;
}

void BM_Decode(benchmark::State& state, int format, const char* extension) {
  const std::string path = File(format, extension);
  SoundFileReader reader;
  if (path.empty() || !reader.Open(path)) {
    state.SkipWithError("cannot write or open the file");
    return;
  }
  std::vector<int16_t> second(44100);
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state) {
    size_t got = reader.Read(second.data(), second.size());
    if (got < second.size()) {
      reader.Rewind();
      got += reader.Read(second.data() + got, second.size() - got);
    }
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
  const double cpuPerSecond =
      (ThreadCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
  state.counters["cpu_pct"] = cpuPerSecond * 100.0;
}
BENCHMARK_CAPTURE(BM_Decode, Flac48kStereo, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Vorbis48kStereo, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ".ogg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Mp348kStereo, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, ".mp3")
    ->Unit(benchmark::kMillisecond);

void BM_OpenToFirstBlock(benchmark::State& state) {
  const std::string path = File(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac");
  SetWaveInSource(SoundFileSource(path));
  for (auto _ : state) {
    std::atomic<bool> arrived{false};
    TWaveRec recorder(0, false);
    recorder.SetFormatCode(WAVE_FORMAT_4M16);
    recorder.SetBufferSize(4096);
    recorder.SetBufferCount(5);
    std::chrono::steady_clock::time_point at;
    recorder.SetOnData([&](const void*) {
      if (!arrived.load()) {
        at = std::chrono::steady_clock::now();
        arrived.store(true);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    if (!recorder.Open()) {
      state.SkipWithError("the file did not open");
      break;
    }
    while (!arrived.load())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.SetIterationTime(std::chrono::duration<double>(at - start).count());
    recorder.Close();
  }
  SetWaveInSource(nullptr);
}
BENCHMARK(BM_OpenToFirstBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* extension : {".flac", ".ogg", ".mp3"})
    std::filesystem::remove(std::filesystem::temp_directory_path() /
                            ("zorvane-bench-" + std::to_string(::getpid()) + extension));
  return 0;
}

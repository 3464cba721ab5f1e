// SPDX-License-Identifier: GPL-3.0-or-later
// Latency and CPU cost of live sound, measured through a private PulseAudio
// daemon whose default source is a pipe that this program feeds in real time
// (module-pipe-source adds little latency of its own; a null sink's monitor
// would buffer up to two seconds).
//
// Tone bursts (1 kHz, 20 ms) start at random times, so at random phases
// against the 4096-byte buffers. For each burst:
//   server  writing the burst's first sample into the pipe -> the PulseAudio
//           backend receiving the chunk that carries it
//   fill    -> the chunk arriving that completes the buffer carrying it (the
//           time that buffer still needed to fill)
//   ours    -> BlockArrived receiving that buffer (what our path adds)
//   total   writing the first sample -> BlockArrived
// Also the CPU time per second of recording of the layer's capture thread
// and of libpulse's main-loop thread.
//
//   scripts/bench                 (all benchmarks)
//   build-release/bench/capture_bench [bursts]

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "audio/SpectrumState.h"
#include "audio/WaveRec.h"
#include "platform/wavein/WaveInBackend.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int16_t kThreshold = 2000;
constexpr int kQuietSamplesBeforeOnset = 2205;  // 50 ms

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Finds burst onsets in a sample stream: the first sample above the threshold
// after a stretch of quiet.
struct OnsetFinder {
  int quiet = 0;
  // Index within `samples` of an onset, or -1.
  long Find(const int16_t* samples, size_t count) {
    long found = -1;
    for (size_t i = 0; i < count; ++i) {
      if (std::abs(samples[i]) > kThreshold) {
        if (quiet >= kQuietSamplesBeforeOnset && found < 0)
          found = static_cast<long>(i);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return found;
  }
};

// What the backend hands the device, with the time each chunk arrived.
struct Arrivals {
  std::mutex lock;
  struct Chunk {
    uint64_t endByte;
    Clock::time_point at;
  };
  std::vector<Chunk> chunks;
  struct Onset {
    uint64_t byte;
    Clock::time_point at;
  };
  std::vector<Onset> onsets;
  uint64_t bytes = 0;
  OnsetFinder finder;
  std::atomic<clockid_t> threadClock{0};
  std::atomic<bool> haveThread{false};
};

// Wraps the real PulseAudio backend and notes every chunk on its way in.
class TimedPulse final : public WaveInBackend, public WaveInFeed {
 public:
  explicit TimedPulse(Arrivals& arrivals) : pulse_(MakePulseWaveIn()), arrivals_(arrivals) {}
  uint32_t Open(const WAVEFORMATEX& format, WaveInFeed& feed) override {
    feed_ = &feed;
    return pulse_->Open(format, *this);
  }
  uint32_t Start() override { return pulse_->Start(); }
  uint32_t Stop() override { return pulse_->Stop(); }
  uint32_t Reset() override { return pulse_->Reset(); }
  void Close() override { pulse_->Close(); }

  void Write(const void* data, size_t bytes) override {
    const Clock::time_point now = Clock::now();
    if (!arrivals_.haveThread) {
      clockid_t clock;
      pthread_getcpuclockid(pthread_self(), &clock);
      arrivals_.threadClock = clock;
      arrivals_.haveThread = true;
    }
    {
      std::lock_guard guard(arrivals_.lock);
      if (data) {
        const long onset = arrivals_.finder.Find(static_cast<const int16_t*>(data), bytes / 2);
        if (onset >= 0)
          arrivals_.onsets.push_back({arrivals_.bytes + static_cast<uint64_t>(onset) * 2, now});
      }
      arrivals_.bytes += bytes;
      arrivals_.chunks.push_back({arrivals_.bytes, now});
    }
    feed_->Write(data, bytes);
  }
  void ReturnCurrent() override { feed_->ReturnCurrent(); }
  void Fail(uint32_t result) override { feed_->Fail(result); }
  void End() override { feed_->End(); }

 private:
  std::unique_ptr<WaveInBackend> pulse_;
  Arrivals& arrivals_;
  WaveInFeed* feed_ = nullptr;
};

struct Delivery {
  uint32_t bytesTotal;
  Clock::time_point at;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i =
      std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1);
  return v[i];
}

int Run(int bursts) {
  test::EnsureApp();
  test::PulseDaemon daemon;
  if (!daemon.Ready()) {
    std::fprintf(stderr, "capture_bench: the private PulseAudio daemon did not start:\n%s\n",
                 daemon.Log().c_str());
    return 1;
  }
  const std::string pipe = daemon.Dir() + "/source.pipe";
  daemon.Pactl("load-module module-pipe-source source_name=zvpipe file=" + pipe +
               " format=s16le rate=44100 channels=1");
  daemon.Pactl("set-default-source zvpipe");
  const int fifo = open(pipe.c_str(), O_WRONLY);
  if (fifo < 0) {
    std::fprintf(stderr, "capture_bench: cannot open the pipe source %s\n", pipe.c_str());
    return 1;
  }

  Arrivals arrivals;
  arrivals.chunks.reserve(200000);
  SetWaveInSource(
      [&]() -> std::unique_ptr<WaveInBackend> { return std::make_unique<TimedPulse>(arrivals); });

  // The block handler as the main window has it, timed at its entry.
  SpectrumState spectrum;
  std::mutex deliveredLock;
  std::vector<Delivery> delivered;
  delivered.reserve(10000);
  std::atomic<clockid_t> captureClock{0};
  std::atomic<bool> haveCapture{false};

  test::MessageLog log;
  TWaveRec recorder(log.Handle(), false);
  recorder.SetFormatCode(WAVE_FORMAT_4M16);
  recorder.SetBufferSize(4096);
  recorder.SetBufferCount(5);
  recorder.SetOnData([&](const void* data) {
    const Clock::time_point now = Clock::now();
    if (!haveCapture) {
      clockid_t clock;
      pthread_getcpuclockid(pthread_self(), &clock);
      captureClock = clock;
      haveCapture = true;
    }
    const uint32_t total = recorder.BytesTotal.load();
    spectrum.BlockArrived(data, total);
    std::lock_guard guard(deliveredLock);
    delivered.push_back({total, now});
  });

  // The writer: silence in 2.5 ms chunks by the clock, bursts at random times.
  struct Written {
    Clock::time_point at;
  };
  std::vector<Written> written;
  std::atomic<bool> recording{false};
  std::thread writer([&] {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gap(kRate / 5, kRate * 3 / 10);  // 200..300 ms
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    constexpr int kChunk = 110;
    std::vector<int16_t> chunk(kChunk);
    int untilBurst = kRate / 2;
    int burstLeft = 0;
    double burstPhase = 0.0;
    long burstSample = 0;
    auto next = Clock::now();
    // After the last burst, 150 ms of silence more, so its buffer fills.
    int tailChunks = kRate * 3 / 20 / kChunk;
    while (static_cast<int>(written.size()) < bursts || burstLeft > 0 || tailChunks-- > 0) {
      bool onsetHere = false;
      for (int i = 0; i < kChunk; ++i) {
        int16_t s = 0;
        if (burstLeft > 0) {
          s = static_cast<int16_t>(std::lround(
              10000.0 * std::sin(burstPhase + 2.0 * std::numbers::pi * 1000.0 *
                                                  static_cast<double>(burstSample) / kRate)));
          ++burstSample;
          --burstLeft;
        } else if (recording && static_cast<int>(written.size()) < bursts && --untilBurst <= 0) {
          burstLeft = kRate / 50;  // 20 ms
          burstPhase = phase(random);
          burstSample = 0;
          untilBurst = gap(random);
          // Start where the sine is loud enough to be seen at once.
          while (std::abs(std::sin(burstPhase)) < 0.5)
            burstPhase = phase(random);
          s = static_cast<int16_t>(std::lround(10000.0 * std::sin(burstPhase)));
          ++burstSample;
          --burstLeft;
          onsetHere = true;
        }
        chunk[static_cast<size_t>(i)] = s;
      }
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(1000000 * kChunk / kRate);
      const Clock::time_point at = Clock::now();
      if (write(fifo, chunk.data(), chunk.size() * 2) < 0)
        break;
      if (onsetHere)
        written.push_back({at});
    }
  });

  if (!recorder.Open()) {
    std::fprintf(stderr, "capture_bench: the recorder did not open\n");
    writer.detach();
    return 1;
  }
  test::RunUntil([&] { return recorder.BytesTotal > 8192; }, std::chrono::seconds(5));
  const double cpuCaptureStart = haveCapture ? CpuSeconds(captureClock) : 0.0;
  const double cpuPulseStart = arrivals.haveThread ? CpuSeconds(arrivals.threadClock) : 0.0;
  const Clock::time_point wallStart = Clock::now();
  recording = true;
  writer.join();
  test::RunFor(std::chrono::milliseconds(500));
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  const double cpuCapture = CpuSeconds(captureClock) - cpuCaptureStart;
  const double cpuPulse = CpuSeconds(arrivals.threadClock) - cpuPulseStart;
  recorder.Close();
  close(fifo);
  SetWaveInSource(nullptr);

  std::vector<double> server, fill, ours, total;
  std::lock_guard guardA(arrivals.lock);
  std::lock_guard guardD(deliveredLock);
  const size_t n = std::min(written.size(), arrivals.onsets.size());
  for (size_t i = 0; i < n; ++i) {
    const Arrivals::Onset& onset = arrivals.onsets[i];
    const uint64_t bufferEnd = (onset.byte / 4096 + 1) * 4096;
    auto chunk = std::find_if(arrivals.chunks.begin(), arrivals.chunks.end(),
                              [&](const Arrivals::Chunk& c) { return c.endByte >= bufferEnd; });
    auto block = std::find_if(delivered.begin(), delivered.end(),
                              [&](const Delivery& d) { return d.bytesTotal == bufferEnd; });
    if (chunk == arrivals.chunks.end() || block == delivered.end())
      continue;
    server.push_back(Ms(onset.at - written[i].at));
    fill.push_back(Ms(chunk->at - onset.at));
    ours.push_back(Ms(block->at - chunk->at));
    total.push_back(Ms(block->at - written[i].at));
  }
  if (written.size() != arrivals.onsets.size())
    std::printf("warning: %zu bursts written, %zu seen\n", written.size(), arrivals.onsets.size());
  if (ours.empty()) {
    std::fprintf(stderr, "capture_bench: no burst was measured\n");
    return 1;
  }
  std::printf("capture latency over %zu tone bursts at random phases (ms)\n", ours.size());
  std::printf("  %-8s %8s %8s\n", "", "median", "p95");
  const auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("  %-8s %8.3f %8.3f\n", name, Percentile(v, 0.5), Percentile(v, 0.95));
  };
  row("server", server);
  row("fill", fill);
  row("ours", ours);
  row("total", total);
  std::printf(
      "CPU per second of recording: capture thread %.3f %%, libpulse main loop %.3f %% of a core\n",
      100.0 * cpuCapture / wall, 100.0 * cpuPulse / wall);
  std::printf("target: ours p95 < 5 ms, capture thread < 1 %%\n");
  return 0;
}

}  // namespace
}  // namespace zorvane

// The first argument that is not an option is the number of bursts (60).
int main(int argc, char** argv) {
  int bursts = 60;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-')
      bursts = std::max(1, std::atoi(argv[i]));
  return zorvane::Run(bursts);
}

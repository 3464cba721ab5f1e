// SPDX-License-Identifier: GPL-3.0-or-later
// The render to a video file: how many times faster than real time a
// 30-second recording becomes a video, for 640 x 480 at 30 fps and 1280 x 720
// at 60 fps, a 64 x 64 grid with columns and surface, H.264 + AAC (and VP9 +
// Opus), on Mesa's surfaceless EGL as the command line draws; and where the
// time goes: the scene's device calls, the read-back (which on llvmpipe
// includes waiting for the frame's rasterisation), the encoder thread's
// converting and encoding, and the drawing thread's waits for the encoder;
// then how busy the CPUs the render may use were: the whole process's CPU
// time over the wall time (of how many CPUs), and the drawing thread's own
// CPU time a frame (the rest of its frame it waits, on llvmpipe for the
// rasteriser's threads to finish the frame before it is read back).
// A plain program printing its figures; scripts/bench pins it to two CPUs.
//
//   build-release/bench/video_bench [seconds]

#include <sched.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/video/VideoRender.h"
#include "platform/video/SurfacelessPlatform.h"

namespace {

// User and system CPU time of the process (RUSAGE_SELF) or of the calling
// thread (RUSAGE_THREAD), in seconds.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Something like music: a bass line and a chord that change every half
// second, and a noise burst on every beat.
void WriteSong(const std::string& path, double seconds) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.samplerate = 44100;
  info.channels = 2;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  const auto frames = static_cast<size_t>(seconds * info.samplerate);
  std::vector<float> samples(frames * 2);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double bass[] = {55.0, 65.4, 73.4, 49.0};
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / info.samplerate;
    const int step = static_cast<int>(t * 2.0);
    const double root = bass[step % 4];
    double v = 0.3 * std::sin(2 * std::numbers::pi * root * t);
    for (double ratio : {2.0, 2.52, 3.0})
      v += 0.1 * std::sin(2 * std::numbers::pi * root * ratio * 2 * t);
    const double sinceBeat = std::fmod(t, 0.5);
    v += 0.3 * std::exp(-sinceBeat * 30.0) * noise(random);
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(v);
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
}

void Measure(const std::string& input, const std::string& output, int width, int height, int fps,
             double seconds) {
  zorvane::RenderOptions options;
  options.input = input;
  options.output = output;
  options.width = width;
  options.height = height;
  options.fps = fps;
  options.grid = 64;
  options.surface = true;
  options.force = true;
  const double processStart = CpuSeconds(RUSAGE_SELF);
  const double threadStart = CpuSeconds(RUSAGE_THREAD);
  const auto start = std::chrono::steady_clock::now();
  zorvane::VideoRender render(options);
  while (render.Step(8)) {
  }
  render.Finish();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double processCpu = CpuSeconds(RUSAGE_SELF) - processStart;
  const double threadCpu = CpuSeconds(RUSAGE_THREAD) - threadStart;
  const zorvane::VideoRender::Timings t = render.GetTimings();
  const double perFrame = 1000.0 / static_cast<double>(render.FramesDone());
  std::printf(
      "%-5s %4dx%-4d %3d fps: %6.2fx real time (%5.2f s for %.0f s, %lld frames); per frame "
      "ms: draw %.2f, read-back %.2f, encode %.2f (encoder thread), wait for encoder %.2f; CPU "
      "%.2f of %d busy, %.2f ms a frame (drawing thread %.2f)\n",
      output.substr(output.rfind('.')).c_str(), width, height, fps, seconds / wall, wall, seconds,
      static_cast<long long>(render.FramesDone()), t.drawSeconds * perFrame,
      t.readBackSeconds * perFrame, t.encodeSeconds * perFrame, t.queueWaitSeconds * perFrame,
      processCpu / wall, UsableCpus(), processCpu * perFrame, threadCpu * perFrame);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  std::vector<std::string> arguments{argv[0]};
  if (zorvane::SurfacelessEglAvailable())
    arguments.insert(arguments.end(), {"-platform", zorvane::kSurfacelessPlatformName});
  int qtArgc = static_cast<int>(arguments.size());
  std::vector<char*> qtArgv;
  for (std::string& a : arguments)
    qtArgv.push_back(a.data());
  qtArgv.push_back(nullptr);
  QGuiApplication app(qtArgc, qtArgv.data());

  QTemporaryDir folder;
  const std::string song = folder.filePath(QStringLiteral("song.wav")).toStdString();
  WriteSong(song, seconds);
  const std::string mp4 = folder.filePath(QStringLiteral("video.mp4")).toStdString();
  const std::string webm = folder.filePath(QStringLiteral("video.webm")).toStdString();
  try {
    Measure(song, mp4, 640, 480, 30, seconds);
    Measure(song, mp4, 1280, 720, 60, seconds);
    Measure(song, webm, 640, 480, 30, seconds);
    Measure(song, webm, 1280, 720, 60, seconds);
  } catch (const zorvane::VideoError& error) {
    std::fprintf(stderr, "video_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

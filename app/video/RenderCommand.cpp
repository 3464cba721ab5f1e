// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video/RenderCommand.h"

#include <unistd.h>

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/video/RenderOptions.h"
#include "app/video/VideoRender.h"
#include "base/PrintableText.h"
#include "platform/video/SurfacelessPlatform.h"

namespace zorvane {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int number) {
  stopSignal.store(number, std::memory_order_relaxed);
}

// SIGINT and SIGTERM only set the flag; the render loop stops at the next
// frame and closes the file properly.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// The render says what went wrong in its own one line; Qt's and the
// drivers' remarks on the way (a missing runtime folder, the platform's
// notes) stay out of the terminal unless they are critical.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& /*context*/,
                     const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "zorvane: %s\n",
                 PrintableText(message.toLocal8Bit().toStdString()).c_str());
}

// The line may carry outside words (a file name, a library's message).
void Say(const std::string& line) {
  std::fprintf(stderr, "zorvane: %s\n", PrintableText(line).c_str());
}

// The progress line, redrawn in place on a terminal a few times a second,
// elsewhere (a log) once every tenth of the render.
class Progress {
 public:
  Progress(bool quiet, int64_t total, int fps)
      : quiet_(quiet),
        terminal_(isatty(STDERR_FILENO) == 1),
        total_(total),
        fps_(fps),
        start_(std::chrono::steady_clock::now()) {}

  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void Show(int64_t done, bool last = false) {
    if (quiet_)
      return;
    const double elapsed = Elapsed();
    if (terminal_) {
      if (!last && elapsed - shownAt_ < 0.25)
        return;
      shownAt_ = elapsed;
      std::fprintf(stderr, "\r%s", ProgressLine(done, total_, fps_, elapsed).c_str());
      if (last)
        std::fputc('\n', stderr);
    } else {
      const int64_t tenth = done * 10 / total_;
      if (!last && tenth == shownTenth_)
        return;
      shownTenth_ = tenth;
      std::fprintf(stderr, "%s\n", ProgressLine(done, total_, fps_, elapsed).c_str());
    }
    std::fflush(stderr);
  }

 private:
  bool quiet_, terminal_;
  int64_t total_;
  int fps_;
  std::chrono::steady_clock::time_point start_;
  double shownAt_ = -1.0;
  int64_t shownTenth_ = -1;
};

// The platform to draw on: Mesa's surfaceless EGL when it is there, so the
// render needs no display and opens no connection to one; otherwise the
// desktop's, if there is a desktop.
bool ChoosePlatform(std::vector<std::string>& qtArguments) {
  if (SurfacelessEglAvailable()) {
    qtArguments.insert(qtArguments.end(), {"-platform", kSurfacelessPlatformName});
    return true;
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& arguments) {
  const std::string program = PrintableText(arguments.empty() ? "zorvane" : arguments[0]);
  const RenderCommandLine line = ParseRenderCommandLine(arguments);
  if (line.action == RenderCommandLine::Action::Help) {
    std::fputs(RenderUsageText(program).c_str(), stdout);
    return 0;
  }
  if (line.action == RenderCommandLine::Action::Error) {
    Say(line.error + " (zorvane --render --help lists the options)");
    return kExitUsage;
  }
  const RenderOptions& options = line.options;
  // The input opened by the check is the one the render reads.
  std::shared_ptr<SharedSoundFile> input;
  if (const std::string problem = CheckRenderFiles(options, &input); !problem.empty()) {
    Say(problem);
    return kExitUsage;
  }

  std::vector<std::string> qtArguments{program};
  if (!ChoosePlatform(qtArguments)) {
    Say("cannot draw: no surfaceless EGL (Mesa) and no display");
    return kExitFailure;
  }
  int qtArgc = static_cast<int>(qtArguments.size());
  std::vector<char*> qtArgv;
  for (std::string& argument : qtArguments)
    qtArgv.push_back(argument.data());
  qtArgv.push_back(nullptr);
  qInstallMessageHandler(QuietQtMessages);
  QGuiApplication app(qtArgc, qtArgv.data());

  StopSignals stopSignals;
  std::error_code ignored;
  const bool existed = std::filesystem::exists(options.output, ignored);
  std::unique_ptr<VideoRender> render;
  try {
    render = std::make_unique<VideoRender>(options, std::move(input));
  } catch (const VideoError& error) {
    Say(error.what());
    if (!existed)
      std::filesystem::remove(options.output, ignored);
    return kExitFailure;
  }

  Progress progress(options.quiet, render->FrameCount(), options.fps);
  try {
    progress.Show(0);
    while (stopSignal.load(std::memory_order_relaxed) == 0 && render->Step(1))
      progress.Show(render->FramesDone());
    render->Finish();
  } catch (const VideoError& error) {
    if (!options.quiet)
      std::fputc('\n', stderr);
    Say(error.what());
    return kExitFailure;
  }
  const int stopped = stopSignal.load(std::memory_order_relaxed);
  progress.Show(render->FramesDone(), true);
  const double seconds = static_cast<double>(render->FramesDone()) / options.fps;
  char summary[256];
  if (stopped != 0) {
    std::snprintf(summary, sizeof summary,
                  "stopped by %s: '%s' holds the first %lld frames (%.2f s) and plays",
                  stopped == SIGINT ? "SIGINT" : "SIGTERM", options.output.c_str(),
                  static_cast<long long>(render->FramesDone()), seconds);
    Say(summary);
    return 128 + stopped;
  }
  if (!options.quiet) {
    std::snprintf(summary, sizeof summary, "wrote '%s': %lld frames, %.2f s, %s",
                  options.output.c_str(), static_cast<long long>(render->FramesDone()), seconds,
                  DescribeContainer(*ContainerForPath(options.output)).c_str());
    Say(summary);
  }
  return 0;
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Program start: the command line first (a render to a video file, help,
// version, the source list and a wrong use of an option end here, without a
// window; arguments it ignores get a line each on standard error, except the
// toolkit's own options, which the application takes), then the
// display (without one, a line on standard error and status 1), the
// application with its title, desktop name and icon, the main window (whose
// creation shows the credits box when asked) with the sound source the
// command line or the saved settings chose, the view window placed beside
// it, and the message loop. A
// termination signal closes the main window as the user would, so capture
// stops before anything is released.

#include <QApplication>
#include <QIcon>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Spec_f.h"
#include "app/video/RenderCommand.h"
#include "app/video/RenderOptions.h"
#include "base/PrintableText.h"
#include "platform/DisplayCheck.h"
#include "platform/ErrorBox.h"
#include "platform/QtTranslations.h"
#include "platform/TerminationSignals.h"
#include "platform/display/FrameMemory.h"
#include "platform/display/FrameStatistics.h"
#include "platform/wavein/PulseSources.h"

namespace {

// Prints the server's sources, one a line: name, tab, caption; the default
// input is marked. Exit status 1 when no server answered or the list could
// not be written (a full disk, a closed pipe).
int ListInputs() {
  const zorvane::SoundSources list = zorvane::ListPulseSources();
  if (!list.answered) {
    std::fputs("zorvane: no sound server answered\n", stderr);
    return 1;
  }
  for (const zorvane::SoundSource& source : list.sources)
    std::printf("%s\t%s%s\n", zorvane::PrintableText(source.name).c_str(),
                zorvane::PrintableText(source.caption).c_str(),
                source.name == list.defaultSource ? " (default)" : "");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zorvane: cannot write the list of sources: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // Everything printed that came from outside (the name the program was
  // started by, arguments, file names, a server's words) goes through
  // PrintableText, so that it cannot drive the terminal.
  const std::string program = zorvane::PrintableText(argc > 0 ? argv[0] : "zorvane");
  // A render to a video file opens no window and takes its own options.
  if (zorvane::IsRenderCommandLine(arguments))
    return zorvane::RunRenderCommand(arguments);
  const zorvane::CommandLine line = zorvane::ParseCommandLine(arguments);
  if (line.action == zorvane::CommandLine::Action::Error) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), zorvane::PrintableText(line.error).c_str(),
                 zorvane::UsageText(program).c_str());
    return zorvane::kExitUsage;
  }
  auto printNotes = [&program](const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
      std::fprintf(stderr, "%s: %s\n", program.c_str(), zorvane::PrintableText(note).c_str());
  };
  // Started for a window, the toolkit first takes out its own options.
  if (line.action != zorvane::CommandLine::Action::Run)
    printNotes(line.ignored);
  switch (line.action) {
    case zorvane::CommandLine::Action::Help:
      std::fputs(zorvane::UsageText(program).c_str(), stdout);
      return 0;
    case zorvane::CommandLine::Action::Version:
      std::fputs(zorvane::VersionText().c_str(), stdout);
      return 0;
    case zorvane::CommandLine::Action::ListInputs:
      return ListInputs();
    case zorvane::CommandLine::Action::Run:
    case zorvane::CommandLine::Action::Error:
      break;
  }
  // Before any thread starts: the renderer's per-frame memory stays in the
  // heap (FrameMemory.h).
  zorvane::KeepFrameMemory();

  if (const std::string reason = zorvane::MissingDisplayReason(); !reason.empty()) {
    printNotes(line.ignored);
    std::fprintf(stderr, "%s: no display found (%s)\n", program.c_str(),
                 zorvane::PrintableText(reason).c_str());
    return zorvane::kExitNoDisplay;
  }
  std::optional<zorvane::DisplayFailureGuard> displayGuard(std::in_place, program);
  zorvane::ErrorReportingApplication app(argc, argv);
  displayGuard.reset();
  printNotes(zorvane::IgnoredNotes(line, arguments, std::vector<std::string>(argv, argv + argc)));
  QApplication::setApplicationName(QStringLiteral("Zorvane"));
  // Qt's dialogs and buttons speak the windows' language (where Qt's Czech
  // translations are installed; English otherwise).
  zorvane::InstallQtTranslations();
  // The desktop matches the windows to the desktop entry by this name (the
  // Wayland app id; on X11 the entry's StartupWMClass names the window
  // class "Zorvane"), and shows the program's own icon, not the toolkit's.
  QApplication::setDesktopFileName(QStringLiteral(ZORVANE_APP_ID));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zorvane.svg")));
  // Hidden tool windows and boxes must not decide when the program ends: the
  // main window's closing does.
  QApplication::setQuitOnLastWindowClosed(false);

  zorvane::TerminationSignals termination;
  // The command line as given: QApplication takes its own options out of
  // argv, and "autor" after one of them is not the first argument.
  QStringList given;
  for (const std::string& argument : arguments)
    given << QString::fromLocal8Bit(argument.c_str());
  zorvane::TSpecF window(given);
  // A signal during the credits box, before the window was there to close:
  // the program ends without showing it.
  if (termination.Requested())
    return 0;
  // Silent when the command line or the saved settings say so.
  if (line.mute && !window.MeZtlumit->isChecked())
    window.MeZtlumit->trigger();
  // The command line's source (its "default" too), else the one the user
  // saved; capture starts on it once the window is shown.
  zorvane::SoundInput input = line.ChosenInput();
  if (!line.inputGiven && window.SavedSoundSource) {
    input = *window.SavedSoundSource;
    input.loop = line.loop;
  }
  window.UseInput(input);
  // The command line's options over the saved ones, as the menu sets them.
  if (line.logFrequency)
    window.MeFrekvencniOsa->setChecked(*line.logFrequency);
  if (line.autoLevel)
    window.MeAutoUroven->setChecked(true);
  if (line.labels)
    window.MePopisky->setChecked(true);
  QObject::connect(&window, &zorvane::TSpecF::closed, &app, &QApplication::quit);
  QObject::connect(&termination, &zorvane::TerminationSignals::terminationRequested, &window,
                   [&window](int) { window.close(); });
  // For measuring the program from outside: ZORVANE_FRAME_STATS=FILE.
  const std::unique_ptr<zorvane::FrameStatistics> statistics =
      zorvane::FrameStatistics::FromEnvironment();
  if (statistics)
    QObject::connect(window.DXDraw, &zorvane::TDXDraw::presented, statistics.get(),
                     &zorvane::FrameStatistics::FramePresented);
  window.show();  // the window manager places it; it then keeps clear of the corner
  return QApplication::exec();
}

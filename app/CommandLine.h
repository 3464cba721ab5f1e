// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's command line, in the platform's conventions: long options
// with their value after a space or an equals sign, "--" ending the options.
//
//   zorvane [autor] [--input SOURCE] [--loop] [--mute] [--frequency-axis linear|log]
//           [--auto-level] [--labels] [--list-inputs] [--help] [--version] [FILE]
//
// A first argument of exactly "autor" or "/autor" shows the credits box
// before the main window. SOURCE is "default" (the server's default input,
// followed when it changes), "monitor" (the monitor of the default output),
// a sound file (a path with a slash, the name of a file that exists, or a name
// ending in .wav, .flac, .ogg, .oga, .opus, .mp3, .aif or .aiff), or a
// source as the sound server names it (--list-inputs prints them), or "-",
// a sound file on standard input. --loop
// plays a sound file round and round; --mute plays sound files silently
// (they are heard otherwise). --frequency-axis log spreads the bands
// from the start frequency to 20 kHz; --auto-level lets the level follow the
// sound; --labels shows the scales, the legend, the peak and the readout
// ("Popisky"). FILE, an argument that is the name
// of an existing file (after "--" too, where it may start with a minus), is
// played as --input FILE plays it; a first argument "autor" is the credits
// switch all the same, and only the first FILE counts.
//
// Anything else that is not one of these options ("Autor", "-autor", "autor"
// later on, an unknown option, a word that names no file, a second FILE) is
// ignored with one line on standard error; only a wrong use of an option
// (--input without a SOURCE, twice, or beside a FILE; --frequency-axis
// without linear or log) is an error. The toolkit's own options
// (-platform xcb, -style Fusion) are the toolkit's: once it has taken them out of the command line,
// IgnoredNotes leaves out their lines.
//
// Plain C++, no Qt: any thread (it looks at the file system for SOURCE).

#include <optional>
#include <string>
#include <vector>

#include "app/SoundInput.h"

namespace zorvane {

struct CommandLine {
  enum class Action { Run, Help, Version, ListInputs, Error };
  using Input = SoundInput::Kind;

  Action action = Action::Run;
  bool credits = false;
  Input input = Input::Default;
  std::string inputName;  // the server's name or the file's path
  // The source was named (by --input, "default" included, or a FILE); a
  // source kept with the settings is recorded only when it was not.
  bool inputGiven = false;
  bool loop = false;                 // a file starts again at its end
  bool mute = false;                 // files play silently
  std::optional<bool> logFrequency;  // --frequency-axis log or linear, when given
  bool autoLevel = false;
  bool labels = false;
  std::string error;  // one line, for Action::Error
  // One line each for standard error: the arguments that were ignored, and
  // for each line the index of its argument.
  std::vector<std::string> ignored;
  std::vector<size_t> ignoredArguments;

  // The input chosen, as the main window takes it.
  SoundInput ChosenInput() const { return {input, inputName, loop}; }
};

// `arguments` holds the program's own name first.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of line.ignored whose argument is still in `remaining`, the
// command line `arguments` after the toolkit took out the options it knows
// (in their order, as it leaves them).
std::vector<std::string> IgnoredNotes(const CommandLine& line,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& remaining);

// The usage text, several lines ending in a newline; `program` is the name
// the program was started by.
std::string UsageText(const std::string& program);
// "zorvane VERSION" on the first line, then the copyright and the licence
// (GPL-3.0-or-later), each line ending in a newline.
std::string VersionText();

// Exit statuses.
inline constexpr int kExitUsage = 2;

}  // namespace zorvane

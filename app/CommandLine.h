#pragma once

// The program's command line, in the platform's conventions: long options
// with their value after a space or an equals sign, "--" ending the options.
//
//   zorvane [autor] [--input SOURCE] [--list-inputs] [--help] [--version]
//
// A first argument of exactly "autor" or "/autor" shows the credits box
// before the main window. Anything else that is not one of these options
// ("Autor", "-autor", "autor" later on, an unknown option, whatever follows
// "--") is ignored with one line on standard error; only a wrong use of an
// option (--input without a SOURCE, or twice) is an error. SOURCE is "default" (the server's
// default input, followed when it changes), "monitor" (the monitor of the default output), the path
// of a WAV file (it has a slash or ends in ".wav"), or a source as the sound server names it
// (--list-inputs prints them).
//
// Plain C++, no Qt: any thread.

#include <string>
#include <vector>

namespace zorvane {

struct CommandLine {
  enum class Action { Run, Help, Version, ListInputs, Error };
  enum class Input { Default, Monitor, Named, WavFile };

  Action action = Action::Run;
  bool credits = false;
  Input input = Input::Default;
  std::string inputName;  // the server's name or the file's path
  std::string error;      // one line, for Action::Error
  // One line each for standard error: the arguments that were ignored.
  std::vector<std::string> ignored;
};

// `arguments` holds the program's own name first.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, several lines ending in a newline; `program` is the name
// the program was started by.
std::string UsageText(const std::string& program);
// "zorvane VERSION" and a newline.
std::string VersionText();

// Exit statuses.
inline constexpr int kExitUsage = 2;

}  // namespace zorvane

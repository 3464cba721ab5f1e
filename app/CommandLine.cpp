// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/video/RenderOptions.h"

namespace zorvane {

namespace {

// A path, the name of something in the current folder, or a name ending as
// sound files do (so a mistyped file name is reported as a missing file): a
// file to play. Whether it can be played is the file source's to say.
bool NamesAFile(const std::string& source) {
  // Settled before the other tests, since a lone minus has neither a slash nor an extension to be
  // known by.
  if (source == "-")
    return true;  // standard input
  // The error_code overload keeps exists from throwing on a path that cannot be examined; such a
  // name counts as missing and goes on to the extension test. A folder counts as existing here.
  std::error_code error;
  if (source.find('/') != std::string::npos || std::filesystem::exists(source, error))
    return true;
  // Only the last extension counts: "take.wav.txt" gives ".txt" and matches nothing below.
  std::string extension = std::filesystem::path(source).extension().string();
  // Lowered so that "Song.MP3" compares as ".mp3". The cast to unsigned char matters because
  // tolower is undefined for negative values, which the bytes of a UTF-8 name can be.
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".aif", ".aiff"})
    if (extension == known)
      return true;
  // A bare word such as "speakers" ends here and is taken for a source of the sound server.
  return false;
}

// A file that exists (a folder or a missing name is no FILE).
bool IsExistingFile(const std::string& argument) {
  // A named pipe is no regular file, so as a bare argument it is ignored, while --input accepts
  // it. A failed look-up gives false, not an exception.
  std::error_code error;
  return std::filesystem::is_regular_file(argument, error);
}

// Starts from a fresh result, so nothing parsed before the error (flags, input, ignored notes)
// reaches the caller.
CommandLine Failure(std::string error) {
  CommandLine result;
  result.action = CommandLine::Action::Error;
  result.error = std::move(error);
  return result;
}

// Fills the input fields together: inputName stays empty for the default input and the monitor,
// and holds the source text for a file or a server source.
void SetInput(CommandLine& line, const std::string& source) {
  line.inputGiven = true;
  line.inputName.clear();
  // The two fixed words are compared before the file system is asked, so a file called "default"
  // in the current folder has to be given as "./default", which NamesAFile knows by its slash.
  if (source == "default") {
    line.input = CommandLine::Input::Default;
  } else if (source == "monitor") {
    line.input = CommandLine::Input::Monitor;
  } else {
    line.input = NamesAFile(source) ? CommandLine::Input::File : CommandLine::Input::Named;
    line.inputName = source;
  }
}

}  // namespace

// Works in two passes over one index: options and operands up to "--", then operands alone. A
// wrong use of an option returns at once through Failure, even after --help or --version; an
// argument not understood only adds a note and parsing goes on.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  size_t i = 1;
  // Only index 1 is looked at, so a later "autor" falls through to the operands. The size test
  // comes first because the list may hold nothing but the program's name.
  if (arguments.size() > 1 && (arguments[1] == "autor" || arguments[1] == "/autor")) {
    line.credits = true;
    i = 2;
  }
  // --help, --version and --list-inputs each print and end: the first of
  // them given counts.
  bool actionSet = false;
  // Kept apart from line.inputGiven because the cases differ: a second --input, or both forms
  // together, is an error, while a second FILE is merely ignored.
  bool inputSet = false;  // by --input
  bool fileSet = false;   // by a FILE
  // The two lists grow together, so entry k of one belongs to entry k of the other; IgnoredNotes
  // relies on that.
  auto ignore = [&line](size_t at, std::string note) {
    line.ignored.push_back(std::move(note));
    line.ignoredArguments.push_back(at);
  };
  // An argument that is no option: the first existing file plays, as with
  // --input; anything else is ignored.
  auto operand = [&](size_t at) {
    const std::string& argument = arguments[at];
    // The fileSet test comes first, so a second existing file gets a note and does not reach the
    // conflict test below.
    if (fileSet || !IsExistingFile(argument)) {
      ignore(at, "ignoring argument '" + argument + "'");
      return true;
    }
    // False is returned for one case only, an existing file beside --input, and the callers turn
    // it into the error. The opposite order, FILE and then --input, is caught in the --input
    // branch.
    if (inputSet)
      return false;
    fileSet = true;
    line.inputGiven = true;
    line.input = CommandLine::Input::File;
    line.inputName = argument;
    return true;
  };
  const char* const twice = "the input is given twice (by '--input' and as a FILE)";
  // With "--version --help" the action stays Version; the second call changes nothing.
  auto setAction = [&](CommandLine::Action action) {
    if (!actionSet)
      line.action = action;
    actionSet = true;
  };
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Leaves i on the "--" itself, which the loop after this one steps over.
    if (argument == "--")
      break;
    if (argument == "--help" || argument == "-h") {
      setAction(CommandLine::Action::Help);
    } else if (argument == "--version") {
      setAction(CommandLine::Action::Version);
    } else if (argument == "--list-inputs") {
      setAction(CommandLine::Action::ListInputs);
    } else if (argument == "--loop") {
      line.loop = true;
    } else if (argument == "--auto-level") {
      line.autoLevel = true;
    } else if (argument == "--labels") {
      line.labels = true;
    } else if (argument == "--frequency-axis" || argument.rfind("--frequency-axis=", 0) == 0) {
      // "--frequency-axis" has 16 characters, so a longer argument that got into this branch has
      // the equals sign at index 16 and its value from index 17.
      const bool attached = argument.size() > 16;
      if (!attached && i + 1 >= arguments.size())
        return Failure("option '--frequency-axis' needs linear or log");
      // The separate form takes the next argument by advancing i, so the loop does not see that
      // value again as an operand.
      const std::string axis = attached ? argument.substr(17) : arguments[++i];
      bool logarithmic = false;
      if (!ParseFrequencyAxis(axis, logarithmic))
        return Failure("option '--frequency-axis' takes linear or log, not '" + axis + "'");
      // Set only when the option is given, so the caller can tell "linear" from no choice. When
      // the option is repeated, the last value counts.
      line.logFrequency = logarithmic;
    } else if (argument == "--mute") {
      line.mute = true;
    } else if (argument == "--input" || argument.rfind("--input=", 0) == 0) {
      if (inputSet)
        return Failure("option '--input' given twice");
      if (fileSet)
        return Failure(twice);
      inputSet = true;
      // As above with 7 characters: "--input=a.wav" has its value from index 8, and "--input="
      // yields an empty source, refused below.
      const bool attached = argument.size() > 7;
      if (!attached && i + 1 >= arguments.size())
        return Failure("option '--input' needs a SOURCE");
      // The next argument is taken whatever it looks like: "--input --loop" makes "--loop" the
      // source and does not turn looping on.
      const std::string source = attached ? argument.substr(8) : arguments[++i];
      if (source.empty())
        return Failure("option '--input' needs a SOURCE");
      SetInput(line, source);
    } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
      // A lone "-" fails the size test of this branch and is handled as an operand; it means
      // standard input only as the value of --input.
      ignore(i, "ignoring unknown option '" + argument + "'");
    } else if (!operand(i)) {
      return Failure(twice);
    }
  }
  // What follows "--" is no option, even where it starts with a minus.
  for (++i; i < arguments.size(); ++i)
    if (!operand(i))
      return Failure(twice);
  return line;
}

// Walks both lists once to mark which arguments survived, then keeps the notes whose argument is
// marked.
std::vector<std::string> IgnoredNotes(const CommandLine& line,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& remaining) {
  // The toolkit only removes arguments, so what it left is matched in order.
  std::vector<bool> left(arguments.size(), false);
  // With arguments "zorvane -platform xcb foo" and "zorvane foo" remaining, indexes 0 and 3 are
  // marked, so only the note on "foo" is kept. j moves on a match alone.
  for (size_t i = 0, j = 0; i < arguments.size() && j < remaining.size(); ++i)
    if (arguments[i] == remaining[j]) {
      left[i] = true;
      ++j;
    }
  std::vector<std::string> notes;
  for (size_t k = 0; k < line.ignored.size(); ++k)
    if (line.ignoredArguments[k] < left.size() && left[line.ignoredArguments[k]])
      notes.push_back(line.ignored[k]);
  return notes;
}

// RenderUsageText supplies the last part, after the blank line. Changes to the options or
// extensions accepted above have to be repeated by hand in this text.
std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [autor] [--input SOURCE] [--loop] [--mute] [--frequency-axis linear|log]\n"
         "       [--auto-level] [--labels] [--list-inputs] [--help] [--version] [FILE]\n"
         "Real-time audio spectrum analyser.\n"
         "\n"
         "  FILE              play this sound file, as --input FILE does (an existing\n"
         "                    file; the first argument 'autor' is the credits)\n"
         "  autor             show the credits first (only as the first argument)\n"
         "  --input SOURCE    record SOURCE: 'default' (the default input), 'monitor'\n"
         "                    (what the default output plays, followed when it\n"
         "                    changes), a source name as --list-inputs prints it,\n"
         "                    or a sound file (a path with a\n"
         "                    slash, an existing file, or a name ending in .wav,\n"
         "                    .flac, .ogg, .oga, .opus, .mp3, .aif or .aiff), played\n"
         "                    in real time: WAV (any depth and rate), FLAC, Ogg\n"
         "                    Vorbis, Opus, MP3, AIFF and the other formats\n"
         "                    libsndfile reads, also from a pipe; '-' reads\n"
         "                    standard input\n"
         "  --loop            play the sound file round and round\n"
         "  --mute            play the sound file silently (it is heard through the\n"
         "                    default output otherwise)\n"
         "  --frequency-axis linear|log\n"
         "                    linear: one 10.77 Hz band a column from the start\n"
         "                    frequency (the default); log: the columns from the\n"
         "                    start frequency to 20 kHz in equal frequency ratios\n"
         "  --auto-level      the level follows the loudness of the last seconds\n"
         "  --labels          the scales, the level legend, the peak and the readout\n"
         "                    under the pointer ('Popisky')\n"
         "  --list-inputs     print the sound server's sources and exit\n"
         "  --help            print this help and exit\n"
         "  --version         print the version and exit\n"
         "\n"
         "Any other argument is ignored, with a line on standard error.\n"
         "\n" +
         RenderUsageText(program);
}

std::string VersionText() {
  return std::string("zorvane ") + ZORVANE_VERSION +
         "\n"
         "Copyright 2026 Zorvane developers\n"
         "License GPL-3.0-or-later: GNU GPL version 3 or later "
         "<https://www.gnu.org/licenses/gpl-3.0.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: each accepted form and what it asks for, every
// argument it ignores with its line for standard error, and every refusal
// with its one-line reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/CommandLine.h"

namespace zorvane {
namespace {

using Action = CommandLine::Action;
using Input = CommandLine::Input;

// One row of the table of accepted forms. A row may leave out inputGiven, which then says that the
// command line named no source; Input::Default alone cannot tell that from an explicit "--input
// default".
struct Accepted {
  std::vector<std::string> arguments;  // after the program's name
  Action action;
  bool credits;
  Input input;
  std::string inputName;
  bool inputGiven = false;  // the source named, so a saved one is not recorded
};

class CommandLineAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(CommandLineAccepts, WhatItAsksFor) {
  const Accepted& c = GetParam();
  // The parser takes the whole argument list with the program's name in front, so each row's
  // arguments are put after it.
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  // A refusal where none is expected prints its reason along with the failure.
  EXPECT_EQ(line.action, c.action) << line.error;
  EXPECT_EQ(line.credits, c.credits);
  EXPECT_EQ(line.input, c.input);
  EXPECT_EQ(line.inputName, c.inputName);
  EXPECT_EQ(line.inputGiven, c.inputGiven);
  // An accepted form must also be used up completely: a word that took effect and was reported as
  // ignored too would fail here.
  EXPECT_TRUE(line.ignored.empty());
}

// The rows fix how a SOURCE is sorted. The words default and monitor are kept for themselves; a
// slash, a sound file's ending in any letter case or a lone "-" makes it a file; anything else is
// the name of an input, such as "flac" without a dot or "zvsink.monitor". Of --help and --version
// the first one given wins, and "--" by itself asks for nothing.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineAccepts,
    ::testing::Values(
        Accepted{{}, Action::Run, false, Input::Default, ""},
        Accepted{{"autor"}, Action::Run, true, Input::Default, ""},
        Accepted{{"/autor"}, Action::Run, true, Input::Default, ""},
        Accepted{{"autor", "--input", "monitor"}, Action::Run, true, Input::Monitor, "", true},
        Accepted{{"--input", "default"}, Action::Run, false, Input::Default, "", true},
        Accepted{{"--input=monitor"}, Action::Run, false, Input::Monitor, "", true},
        Accepted{{"--input", "alsa_input.usb-mic"},
                 Action::Run,
                 false,
                 Input::Named,
                 "alsa_input.usb-mic",
                 true},
        Accepted{{"--input", "zvsink.monitor"},
                 Action::Run,
                 false,
                 Input::Named,
                 "zvsink.monitor",
                 true},
        Accepted{{"--input", "tone.WAV"}, Action::Run, false, Input::File, "tone.WAV", true},
        Accepted{{"--input=/tmp/a b/x"}, Action::Run, false, Input::File, "/tmp/a b/x", true},
        Accepted{{"--input", "Song.Flac"}, Action::Run, false, Input::File, "Song.Flac", true},
        Accepted{{"--input", "-"}, Action::Run, false, Input::File, "-", true},
        Accepted{{"--input", "flac"}, Action::Run, false, Input::Named, "flac", true},
        Accepted{{"--help"}, Action::Help, false, Input::Default, ""},
        Accepted{{"-h", "--version"}, Action::Help, false, Input::Default, ""},
        Accepted{{"--version", "--help"}, Action::Version, false, Input::Default, ""},
        Accepted{{"--list-inputs"}, Action::ListInputs, false, Input::Default, ""},
        Accepted{{"--"}, Action::Run, false, Input::Default, ""}));

// One row of the table of refusals: the arguments after the program's name and the exact text of
// the reason.
struct Refused {
  std::vector<std::string> arguments;
  std::string error;
};

class CommandLineRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefuses, WithItsReason) {
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  // Only the action and the reason are compared. What the other fields hold after a refusal is
  // left open here.
  EXPECT_EQ(line.action, Action::Error);
  EXPECT_EQ(line.error, GetParam().error);
}

// An empty value counts as a missing one, in both spellings. An unknown option earlier in the line
// does not hide the mistake that follows it, and a second --input is refused whatever the two
// sources are and however they are spelled.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CommandLineRefuses,
    ::testing::Values(
        Refused{{"--input"}, "option '--input' needs a SOURCE"},
        Refused{{"--input="}, "option '--input' needs a SOURCE"},
        Refused{{"--input", ""}, "option '--input' needs a SOURCE"},
        Refused{{"--bogus", "--input"}, "option '--input' needs a SOURCE"},
        Refused{{"--input", "monitor", "--input", "./monitor"}, "option '--input' given twice"},
        Refused{{"autor", "--input=a.wav", "--input", "default"}, "option '--input' given twice"},
        Refused{{"--frequency-axis"}, "option '--frequency-axis' needs linear or log"},
        Refused{{"--frequency-axis=bark"},
                "option '--frequency-axis' takes linear or log, not 'bark'"}));

// Anything that is not one of the options is ignored, each with its line;
// the program then runs as the rest of the line asks.
struct Ignored {
  std::vector<std::string> arguments;
  // One line for each ignored argument, in the order of the command line; the whole list is
  // compared, so a missing, extra or moved line fails.
  std::vector<std::string> lines;
  bool credits;
  Input input;
};

class CommandLineIgnores : public ::testing::TestWithParam<Ignored> {};

TEST_P(CommandLineIgnores, EachWithItsLine) {
  const Ignored& c = GetParam();
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  // Ignored arguments must not stop the program, so the action stays Run.
  EXPECT_EQ(line.action, Action::Run) << line.error;
  EXPECT_EQ(line.ignored, c.lines);
  EXPECT_EQ(line.credits, c.credits);
  EXPECT_EQ(line.input, c.input);
}

// A leading dash makes an argument an unknown option, except for a lone "-" and for whatever
// follows "--". Names must match in full: "--inputs" is not taken for --input, so the "x" after it
// is a stray argument and not its value. In "autor autor" the first switches the credits on and
// only the second is ignored.
INSTANTIATE_TEST_SUITE_P(
    Strangers, CommandLineIgnores,
    ::testing::Values(
        // The credits come only with an exact first argument.
        Ignored{{"Autor"}, {"ignoring argument 'Autor'"}, false, Input::Default},
        Ignored{{"-autor"}, {"ignoring unknown option '-autor'"}, false, Input::Default},
        Ignored{{"/Autor"}, {"ignoring argument '/Autor'"}, false, Input::Default},
        Ignored{{"x", "autor"},
                {"ignoring argument 'x'", "ignoring argument 'autor'"},
                false,
                Input::Default},
        Ignored{
            {"--input", "monitor", "autor"}, {"ignoring argument 'autor'"}, false, Input::Monitor},
        Ignored{{"autor", "autor"}, {"ignoring argument 'autor'"}, true, Input::Default},
        Ignored{{"--bogus"}, {"ignoring unknown option '--bogus'"}, false, Input::Default},
        Ignored{{"-x", "--input=monitor"}, {"ignoring unknown option '-x'"}, false, Input::Monitor},
        Ignored{{"--inputs", "x"},
                {"ignoring unknown option '--inputs'", "ignoring argument 'x'"},
                false,
                Input::Default},
        Ignored{{"-"}, {"ignoring argument '-'"}, false, Input::Default},
        // After "--" nothing is an option.
        Ignored{{"--", "file.wav", "--input"},
                {"ignoring argument 'file.wav'", "ignoring argument '--input'"},
                false,
                Input::Default}));

// What the toolkit took out of the command line is not reported, even where
// the same text comes again.
TEST(CommandLineIgnoresToo, NotTheToolkitsOptions) {
  // The toolkit takes the first "-platform" with its "xcb" and leaves the second "-platform",
  // which has no proper value here. Parsing alone would report five strangers, the toolkit's two
  // among them.
  const std::vector<std::string> arguments{"zorvane", "-platform", "xcb", "x", "-platform", "-y"};
  const CommandLine line = ParseCommandLine(arguments);
  // The last list is what the toolkit left over. The notes must be matched by place and not by
  // text: dropping each "-platform" would lose the second one, and keeping each would report the
  // first.
  EXPECT_EQ(
      IgnoredNotes(line, arguments, {"zorvane", "x", "-platform", "-y"}),
      (std::vector<std::string>{"ignoring argument 'x'", "ignoring unknown option '-platform'",
                                "ignoring unknown option '-y'"}));
  // When the toolkit has taken nothing, the notes are the parser's own list.
  EXPECT_EQ(IgnoredNotes(line, arguments, arguments), line.ignored);
}

// The display options: off unless given, each on its own, in any order.
TEST(CommandLineOptions, LabelsAndAutoLevel) {
  // With no options given both switches must be off, which the rows with a single option then
  // build on.
  const CommandLine none = ParseCommandLine({"zorvane"});
  EXPECT_FALSE(none.labels);
  EXPECT_FALSE(none.autoLevel);
  const CommandLine labels = ParseCommandLine({"zorvane", "--labels"});
  EXPECT_EQ(labels.action, Action::Run);
  EXPECT_TRUE(labels.labels);
  // One switch must not bring the other with it.
  EXPECT_FALSE(labels.autoLevel);
  EXPECT_TRUE(labels.ignored.empty());
  // The switches stand around an option that takes a value, so this also shows that "monitor" goes
  // to --input and that the options after it are still read.
  const CommandLine both = ParseCommandLine(
      {"zorvane", "--auto-level", "--input", "monitor", "--labels", "--frequency-axis=log"});
  EXPECT_TRUE(both.labels);
  EXPECT_TRUE(both.autoLevel);
  EXPECT_EQ(both.input, Input::Monitor);
  // The optional has three states: empty when the axis is not given, true for log and false for
  // linear.
  EXPECT_EQ(both.logFrequency, std::optional<bool>(true));
  // It takes no value.
  EXPECT_FALSE(ParseCommandLine({"zorvane", "--labels=yes"}).labels);
}

TEST(CommandLineIgnoresToo, WhenItOnlyPrints) {
  const CommandLine line = ParseCommandLine({"zorvane", "--help", "autor"});
  EXPECT_EQ(line.action, Action::Help);
  // The notes are collected for --help as well, although the program then only prints.
  EXPECT_EQ(line.ignored, std::vector<std::string>{"ignoring argument 'autor'"});
}

TEST(CommandLineFile, AnExistingFileWithoutASlashIsPlayedAndLoopIsKept) {
  namespace fs = std::filesystem;
  // A name without a slash is looked up in the current folder, so the test has to move to a folder
  // of its own and remember the way back.
  const fs::path before = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zorvane-command-line-test";
  fs::create_directories(dir);
  fs::current_path(dir);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the parser looks for it.
  std::ofstream("recording") << "bytes";
  // "recording" has neither a slash nor a known ending, so its existence alone makes it a file.
  // The switches on both sides of --input must be kept too.
  const CommandLine line =
      ParseCommandLine({"zorvane", "--loop", "--input", "recording", "--mute"});
  // No file has this name, so the same kind of word is taken as the name of an input.
  const CommandLine named = ParseCommandLine({"zorvane", "--input", "recording2"});
  // Going back and cleaning up come before the checks, and the folder is left before it is
  // deleted. Nothing that fails below can then leave later tests in a folder that is gone.
  fs::current_path(before);
  fs::remove_all(dir);
  EXPECT_EQ(line.input, Input::File);
  EXPECT_EQ(line.inputName, "recording");
  EXPECT_TRUE(line.loop);
  EXPECT_TRUE(line.mute);
  EXPECT_TRUE(line.ignored.empty());
  EXPECT_EQ(named.input, Input::Named);
  EXPECT_FALSE(named.loop);
  EXPECT_FALSE(named.mute);
}

TEST(CommandLineOptions, TheFrequencyAxisAndTheAutomaticLevelWhenGiven) {
  const CommandLine none = ParseCommandLine({"zorvane"});
  // No value means that the command line did not choose an axis, which is not the same as choosing
  // linear.
  EXPECT_FALSE(none.logFrequency.has_value());
  EXPECT_FALSE(none.autoLevel);
  const CommandLine log = ParseCommandLine({"zorvane", "--frequency-axis", "log", "--auto-level"});
  // This must be an ASSERT: reading the optional on the next line without a value would be
  // undefined.
  ASSERT_TRUE(log.logFrequency.has_value());
  EXPECT_TRUE(*log.logFrequency);
  EXPECT_TRUE(log.autoLevel);
  EXPECT_TRUE(log.ignored.empty());
  // Uses the spelling with "=", where the log case above gives the value as a separate argument.
  // Linear must come out as a present false and not as an empty optional.
  const CommandLine linear = ParseCommandLine({"zorvane", "--frequency-axis=linear"});
  ASSERT_TRUE(linear.logFrequency.has_value());
  EXPECT_FALSE(*linear.logFrequency);
}

// A FILE on its own: the first existing file plays as with --input; the
// credits switch, options and what names no file keep their meaning. Run in
// a folder that holds the files "song.flac", "other.wav", "autor" and
// "-dash.wav" and the folder "music".
struct WithFiles {
  std::vector<std::string> arguments;
  Action action;
  bool credits;
  Input input;
  std::string inputName;
  std::vector<std::string> ignored;
  std::string error;
};

class CommandLineFiles : public ::testing::TestWithParam<WithFiles> {
 protected:
  // Runs once for all the rows, which share the folder. That works because the rows only parse and
  // do not change the files.
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    before_ = fs::current_path();
    // The process number keeps test programs that run at the same time from deleting each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("zorvane-command-line-files-" + std::to_string(::getpid()));
    // Creates the test folder and "music" inside it in one call, so the files can be written next.
    fs::create_directories(dir_ / "music");
    for (const char* name : {"song.flac", "other.wav", "autor", "-dash.wav"})
      std::ofstream(dir_ / name) << "bytes";
    fs::current_path(dir_);
  }
  static void TearDownTestSuite() {
    // Leave the folder first, so that the process does not stand in a folder that is being
    // removed.
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(dir_);
  }
  // Static because the two suite functions are static and run without a test object; inline lets
  // them be defined inside the class.
  static inline std::filesystem::path before_, dir_;
};

TEST_P(CommandLineFiles, PlayTheFirstFile) {
  const WithFiles& c = GetParam();
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  EXPECT_EQ(line.action, c.action) << line.error;
  EXPECT_EQ(line.error, c.error);
  // For a refusal only the action and the reason count. The other columns of such rows are fillers
  // and must not be compared.
  if (c.action == Action::Error)
    return;
  EXPECT_EQ(line.credits, c.credits);
  EXPECT_EQ(line.input, c.input);
  EXPECT_EQ(line.inputName, c.inputName);
  // A FILE names the source as --input does.
  EXPECT_EQ(line.inputGiven, c.input == Input::File);
  EXPECT_EQ(line.ignored, c.ignored);
}

// The same reason whichever of the two comes first.
constexpr const char* kTwice = "the input is given twice (by '--input' and as a FILE)";

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineFiles,
    ::testing::Values(
        WithFiles{{"song.flac"}, Action::Run, false, Input::File, "song.flac", {}, ""},
        WithFiles{{"./music/../song.flac"},
                  Action::Run,
                  false,
                  Input::File,
                  "./music/../song.flac",
                  {},
                  ""},
        WithFiles{{"--loop", "other.wav"}, Action::Run, false, Input::File, "other.wav", {}, ""},
        // The exact first "autor" is the credits even where such a file exists.
        WithFiles{{"autor"}, Action::Run, true, Input::Default, "", {}, ""},
        WithFiles{{"autor", "song.flac"}, Action::Run, true, Input::File, "song.flac", {}, ""},
        WithFiles{{"song.flac", "other.wav", "autor"},
                  Action::Run,
                  false,
                  Input::File,
                  "song.flac",
                  {"ignoring argument 'other.wav'", "ignoring argument 'autor'"},
                  ""},
        WithFiles{{"music", "missing.flac", "song.flac"},
                  Action::Run,
                  false,
                  Input::File,
                  "song.flac",
                  {"ignoring argument 'music'", "ignoring argument 'missing.flac'"},
                  ""},
        WithFiles{{"-dash.wav"},
                  Action::Run,
                  false,
                  Input::Default,
                  "",
                  {"ignoring unknown option '-dash.wav'"},
                  ""},
        WithFiles{{"--", "-dash.wav"}, Action::Run, false, Input::File, "-dash.wav", {}, ""},
        WithFiles{{"--help", "song.flac"}, Action::Help, false, Input::File, "song.flac", {}, ""},
        WithFiles{{"--input", "monitor", "song.flac"}, Action::Error, false, {}, "", {}, kTwice},
        WithFiles{{"song.flac", "--input=monitor"}, Action::Error, false, {}, "", {}, kTwice},
        WithFiles{
            {"--input", "a.wav", "--", "song.flac"}, Action::Error, false, {}, "", {}, kTwice}));

TEST(CommandLineText, UsageNamesEveryOptionAndVersionTheProgram) {
  const std::string usage = UsageText("zorvane");
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the program's name.
  EXPECT_EQ(usage.rfind("Usage: zorvane ", 0), 0u);
  for (const char* option :
       {"autor", "--input SOURCE", "--loop", "--mute", "--frequency-axis", "--auto-level",
        "--labels", "--list-inputs", "--help", "--version", "FILE"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_NE(usage.find("Any other argument is ignored"), std::string::npos);
  // The text brings its own line end, so it can be printed as it is.
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(VersionText().rfind("zorvane ", 0), 0u);
  EXPECT_NE(VersionText().find("License GPL-3.0-or-later"), std::string::npos);
  EXPECT_EQ(VersionText().back(), '\n');
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: each accepted form and what it asks for, every
// argument it ignores with its line for standard error, and every refusal
// with its one-line reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/CommandLine.h"

namespace zorvane {
namespace {

using Action = CommandLine::Action;
using Input = CommandLine::Input;

struct Accepted {
  std::vector<std::string> arguments;  // after the program's name
  Action action;
  bool credits;
  Input input;
  std::string inputName;
};

class CommandLineAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(CommandLineAccepts, WhatItAsksFor) {
  const Accepted& c = GetParam();
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  EXPECT_EQ(line.action, c.action) << line.error;
  EXPECT_EQ(line.credits, c.credits);
  EXPECT_EQ(line.input, c.input);
  EXPECT_EQ(line.inputName, c.inputName);
  EXPECT_TRUE(line.ignored.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineAccepts,
    ::testing::Values(
        Accepted{{}, Action::Run, false, Input::Default, ""},
        Accepted{{"autor"}, Action::Run, true, Input::Default, ""},
        Accepted{{"/autor"}, Action::Run, true, Input::Default, ""},
        Accepted{{"autor", "--input", "monitor"}, Action::Run, true, Input::Monitor, ""},
        Accepted{{"--input", "default"}, Action::Run, false, Input::Default, ""},
        Accepted{{"--input=monitor"}, Action::Run, false, Input::Monitor, ""},
        Accepted{{"--input", "alsa_input.usb-mic"},
                 Action::Run,
                 false,
                 Input::Named,
                 "alsa_input.usb-mic"},
        Accepted{{"--input", "zvsink.monitor"}, Action::Run, false, Input::Named, "zvsink.monitor"},
        Accepted{{"--input", "tone.WAV"}, Action::Run, false, Input::File, "tone.WAV"},
        Accepted{{"--input=/tmp/a b/x"}, Action::Run, false, Input::File, "/tmp/a b/x"},
        Accepted{{"--input", "Song.Flac"}, Action::Run, false, Input::File, "Song.Flac"},
        Accepted{{"--input", "-"}, Action::Run, false, Input::File, "-"},
        Accepted{{"--input", "flac"}, Action::Run, false, Input::Named, "flac"},
        Accepted{{"--help"}, Action::Help, false, Input::Default, ""},
        Accepted{{"-h", "--version"}, Action::Help, false, Input::Default, ""},
        Accepted{{"--version", "--help"}, Action::Version, false, Input::Default, ""},
        Accepted{{"--list-inputs"}, Action::ListInputs, false, Input::Default, ""},
        Accepted{{"--"}, Action::Run, false, Input::Default, ""}));

struct Refused {
  std::vector<std::string> arguments;
  std::string error;
};

class CommandLineRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefuses, WithItsReason) {
  std::vector<std::string> arguments{"zorvane"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const CommandLine line = ParseCommandLine(arguments);
  EXPECT_EQ(line.action, Action::Error);
  EXPECT_EQ(line.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, CommandLineRefuses,
    ::testing::Values(
        Refused{{"--input"}, "option '--input' needs a SOURCE"},
        Refused{{"--input="}, "option '--input' needs a SOURCE"},
        Refused{{"--input", ""}, "option '--input' needs a SOURCE"},
        Refused{{"--bogus", "--input"}, "option '--input' needs a SOURCE"},
        Refused{{"--input", "monitor", "--input", "./monitor"}, "option '--input' given twice"},
        Refused{{"autor", "--input=a.wav", "--input", "default"}, "option '--input' given twice"}));

// Anything that is not one of the options is ignored, each with its line;
// the program then runs as the rest of the line asks.
struct Ignored {
  std::vector<std::string> arguments;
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
  EXPECT_EQ(line.action, Action::Run) << line.error;
  EXPECT_EQ(line.ignored, c.lines);
  EXPECT_EQ(line.credits, c.credits);
  EXPECT_EQ(line.input, c.input);
}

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
  const std::vector<std::string> arguments{"zorvane", "-platform", "xcb", "x", "-platform", "-y"};
  const CommandLine line = ParseCommandLine(arguments);
  EXPECT_EQ(
      IgnoredNotes(line, arguments, {"zorvane", "x", "-platform", "-y"}),
      (std::vector<std::string>{"ignoring argument 'x'", "ignoring unknown option '-platform'",
                                "ignoring unknown option '-y'"}));
  EXPECT_EQ(IgnoredNotes(line, arguments, arguments), line.ignored);
}

TEST(CommandLineIgnoresToo, WhenItOnlyPrints) {
  const CommandLine line = ParseCommandLine({"zorvane", "--help", "autor"});
  EXPECT_EQ(line.action, Action::Help);
  EXPECT_EQ(line.ignored, std::vector<std::string>{"ignoring argument 'autor'"});
}

TEST(CommandLineFile, AnExistingFileWithoutASlashIsPlayedAndLoopIsKept) {
  namespace fs = std::filesystem;
  const fs::path before = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zorvane-command-line-test";
  fs::create_directories(dir);
  fs::current_path(dir);
  std::ofstream("recording") << "bytes";
  const CommandLine line = ParseCommandLine({"zorvane", "--loop", "--input", "recording"});
  const CommandLine named = ParseCommandLine({"zorvane", "--input", "recording2"});
  fs::current_path(before);
  fs::remove_all(dir);
  EXPECT_EQ(line.input, Input::File);
  EXPECT_EQ(line.inputName, "recording");
  EXPECT_TRUE(line.loop);
  EXPECT_EQ(named.input, Input::Named);
  EXPECT_FALSE(named.loop);
}

TEST(CommandLineText, UsageNamesEveryOptionAndVersionTheProgram) {
  const std::string usage = UsageText("zorvane");
  EXPECT_EQ(usage.rfind("Usage: zorvane ", 0), 0u);
  for (const char* option :
       {"autor", "--input SOURCE", "--loop", "--list-inputs", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_NE(usage.find("Any other argument is ignored"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(VersionText().rfind("zorvane ", 0), 0u);
  EXPECT_NE(VersionText().find("License GPL-3.0-or-later"), std::string::npos);
  EXPECT_EQ(VersionText().back(), '\n');
}

}  // namespace
}  // namespace zorvane

// The command line: each accepted form and what it asks for, and every
// refusal with its one-line reason.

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
        Accepted{{"--input", "flac"}, Action::Run, false, Input::Named, "flac"},
        Accepted{{"--input", "monitor", "--input", "./monitor"},
                 Action::Run,
                 false,
                 Input::File,
                 "./monitor"},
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
    ::testing::Values(Refused{{"--bogus"}, "unknown option '--bogus'"},
                      Refused{{"-x"}, "unknown option '-x'"},
                      Refused{{"--input"}, "option '--input' needs a SOURCE"},
                      Refused{{"--input="}, "option '--input' needs a SOURCE"},
                      Refused{{"--input", ""}, "option '--input' needs a SOURCE"},
                      Refused{{"--inputs", "x"}, "unknown option '--inputs'"},
                      // "autor" counts only as the first argument.
                      Refused{{"--help", "autor"}, "unexpected argument 'autor'"},
                      Refused{{"Autor"}, "unexpected argument 'Autor'"},
                      Refused{{"--", "file.wav"}, "unexpected argument 'file.wav'"}));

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
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(VersionText().rfind("zorvane ", 0), 0u);
}

}  // namespace
}  // namespace zorvane

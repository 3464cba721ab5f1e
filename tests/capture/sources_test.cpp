// SPDX-License-Identifier: GPL-3.0-or-later
// The server's sources as the source menu and --list-inputs read them: inputs
// before monitors, monitors captioned by their output, the defaults named;
// a server that is gone or stopped costs no more than the timeout.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/wavein/PulseSources.h"
#include "tests/capture/PulseDaemon.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PulseDaemon;

// The description pactl gives the sink named `sink`.
std::string SinkDescription(PulseDaemon& daemon, const std::string& sink) {
  // Relies on pactl printing a sink's name before its description. Each name line sets inSink
  // afresh, so another sink's description is never taken for this one's.
  std::istringstream lines(daemon.Pactl("list sinks"));
  bool inSink = false;
  for (std::string line; std::getline(lines, line);) {
    // The offsets 6 and 13 are the lengths of "Name: " and "Description: ". The whole rest of the
    // line is compared, so a longer name that starts with `sink` does not match.
    if (line.find("Name: ") != std::string::npos)
      inSink = line.substr(line.find("Name: ") + 6) == sink;
    else if (inSink && line.find("Description: ") != std::string::npos)
      return line.substr(line.find("Description: ") + 13);
  }
  return {};
}

TEST(PulseSourcesTest, InputsThenMonitorsCaptionedByTheirOutput) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  // Loaded before zvmic, so a list in order of creation would put this sink's monitor ahead of the
  // input and fail below.
  daemon.Pactl("load-module module-null-sink sink_name=zvother rate=44100 channels=1");
  daemon.AddSilentSource("zvmic");
  // The default source is not the default sink's monitor, so swapping the two defaults would show.
  daemon.Pactl("set-default-source zvother.monitor");

  const SoundSources list = ListPulseSources();
  ASSERT_TRUE(list.answered);
  EXPECT_EQ(list.defaultSource, "zvother.monitor");
  EXPECT_EQ(list.defaultMonitor, std::string(PulseDaemon::kSink) + ".monitor");
  // Stops here on a wrong count, since indices 0 to 2 are read below.
  ASSERT_EQ(list.sources.size(), 3u);
  EXPECT_EQ(list.sources[0].name, "zvmic");
  EXPECT_FALSE(list.sources[0].monitor);
  struct Monitor {
    std::string name, sink;
  };
  const Monitor monitors[] = {{"zvsink.monitor", "zvsink"}, {"zvother.monitor", "zvother"}};
  for (size_t i = 0; i < 2; ++i) {
    const SoundSource& source = list.sources[i + 1];
    EXPECT_EQ(source.name, monitors[i].name);
    EXPECT_TRUE(source.monitor);
    const std::string description = SinkDescription(daemon, monitors[i].sink);
    // An empty description would let a caption of the bare prefix pass.
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(source.caption, kMonitorCaptionPrefix + description);
  }
}

TEST(PulseSourcesTest, NoServerOrAStoppedOneAnswersNothingInBoundedTime) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  daemon.Suspend();
  auto start = Clock::now();
  EXPECT_FALSE(ListPulseSources(500ms).answered);
  EXPECT_LT(Clock::now() - start, 1500ms);
  daemon.Continue();
  daemon.Kill();
  // Restarted so that the second call gets its own bound: its 500 ms timeout and a second to
  // spare.
  start = Clock::now();
  const SoundSources none = ListPulseSources(500ms);
  EXPECT_FALSE(none.answered);
  EXPECT_TRUE(none.sources.empty());
  EXPECT_LT(Clock::now() - start, 1500ms);
}

}  // namespace
}  // namespace zorvane

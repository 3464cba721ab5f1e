// SPDX-License-Identifier: GPL-3.0-or-later
// The sound input chosen: a server's source kept as settings text and read
// back, every text that names none refused (the window then starts on the
// default input), and the server's names to and from the input.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/SoundInput.h"
#include "platform/wavein/PulseSources.h"

namespace zorvane {
namespace {

using Kind = SoundInput::Kind;

struct Kept {
  SoundInput input;
  std::string text;
};

class SoundInputKept : public ::testing::TestWithParam<Kept> {};

TEST_P(SoundInputKept, AsTextAndBack) {
  const Kept& c = GetParam();
  EXPECT_EQ(SettingsText(c.input), c.text);
  const std::optional<SoundInput> back = InputFromSettingsText(c.text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->kind, c.input.kind);
  EXPECT_EQ(back->name, c.input.name);
  EXPECT_FALSE(back->loop);  // the loop comes from the command line, never the settings
}

INSTANTIATE_TEST_SUITE_P(
    ServerSources, SoundInputKept,
    ::testing::Values(Kept{{Kind::Default, "", false}, "default"},
                      Kept{{Kind::Monitor, "", true}, "monitor"},
                      Kept{{Kind::Named, "alsa_input.usb-mic", false}, "name:alsa_input.usb-mic"},
                      // The rest of the line is the name, colons and spaces included.
                      Kept{{Kind::Named, "a:b c", false}, "name:a:b c"},
                      Kept{{Kind::Named, "mikrofon \xc5\xbelut\xc3\xbd", false},
                           "name:mikrofon \xc5\xbelut\xc3\xbd"},
                      Kept{{Kind::Named, "default", false}, "name:default"},
                      Kept{{Kind::Named, "monitor", false}, "name:monitor"}));

class SoundInputRefused : public ::testing::TestWithParam<std::string> {};

TEST_P(SoundInputRefused, NamesNoInput) {
  EXPECT_FALSE(InputFromSettingsText(GetParam()).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(BadText, SoundInputRefused,
                         ::testing::Values("", "Default", "MONITOR", " default", "default ",
                                           "monitor\n", "name:", "name", "Name:mic",
                                           "file:/tmp/tone.wav", "/tmp/tone.wav", "mic"));

TEST(SoundInput, AFileHasNoSettingsText) {
  EXPECT_EQ(SettingsText({Kind::File, "/tmp/tone.wav", true}), "");
  EXPECT_EQ(SettingsText({Kind::File, "-", false}), "");
}

TEST(SoundInput, TheServersNamesToAndFromTheInput) {
  struct Row {
    std::string name;
    Kind kind;
  };
  for (const Row& row : {Row{"", Kind::Default}, Row{kDefaultMonitorName, Kind::Monitor},
                         Row{"zvsink.monitor", Kind::Named}, Row{"alsa_input.x", Kind::Named}}) {
    const SoundInput input = ServerInput(row.name, true);
    EXPECT_EQ(input.kind, row.kind) << row.name;
    EXPECT_TRUE(input.loop) << row.name;
    EXPECT_EQ(ServerName(input), row.name);
  }
  // The default monitor saved by its server's name reads back as the monitor.
  EXPECT_EQ(InputFromSettingsText(std::string("name:") + kDefaultMonitorName)->kind, Kind::Monitor);
  EXPECT_EQ(ServerName({Kind::File, "/tmp/tone.wav", false}), "");
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SoundInput.h"

#include "platform/wavein/PulseSources.h"

namespace zorvane {

namespace {

constexpr std::string_view kDefaultText = "default";
constexpr std::string_view kMonitorText = "monitor";
// The prefix keeps a server source that is itself called "default" or "monitor" apart from the two
// fixed words.
constexpr std::string_view kNamedPrefix = "name:";

}  // namespace

// The reverse of ServerName for inputs that are not files.
SoundInput ServerInput(const std::string& name, bool loop) {
  if (name.empty())
    return {SoundInput::Kind::Default, {}, loop};
  if (name == kDefaultMonitorName)
    return {SoundInput::Kind::Monitor, {}, loop};
  return {SoundInput::Kind::Named, name, loop};
}

std::string ServerName(const SoundInput& input) {
  switch (input.kind) {
    case SoundInput::Kind::Monitor:
      return kDefaultMonitorName;
    case SoundInput::Kind::Named:
      return input.name;
    case SoundInput::Kind::Default:
    // A file has no name on the server and gives the same empty string as the default input, so
    // callers must look at the kind first.
    case SoundInput::Kind::File:
      break;
  }
  return {};
}

std::string SettingsText(const SoundInput& input) {
  switch (input.kind) {
    case SoundInput::Kind::Default:
      return std::string(kDefaultText);
    case SoundInput::Kind::Monitor:
      return std::string(kMonitorText);
    case SoundInput::Kind::Named:
      return std::string(kNamedPrefix) + input.name;
    // A file yields empty text, which InputFromSettingsText reads back as no input.
    case SoundInput::Kind::File:
      break;
  }
  return {};
}

std::optional<SoundInput> InputFromSettingsText(std::string_view text) {
  if (text == kDefaultText)
    return SoundInput{};
  if (text == kMonitorText)
    return SoundInput{SoundInput::Kind::Monitor, {}, false};
  // "name:" alone is refused, as its empty rest would turn into the default input. Going through
  // ServerInput makes a stored default monitor name the Monitor kind.
  if (text.starts_with(kNamedPrefix) && text.size() > kNamedPrefix.size())
    return ServerInput(std::string(text.substr(kNamedPrefix.size())));
  return std::nullopt;
}

}  // namespace zorvane

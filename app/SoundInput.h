// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound the main window records from: the sound server's default input,
// the monitor of its default output, a source the server names, or a sound
// file played instead of the server's sources. The command line, the source
// submenu, "Otevřít soubor…" and a dropped file each make one; the main
// window holds the one in use (TSpecF::ChosenInput).
//
// A server's source is kept with the settings as one line of text:
// "default", "monitor" or "name:" and the server's name. A file is never
// kept.
//
// Plain C++, no Qt: any thread (a value; each copy belongs to its holder).

#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

struct SoundInput {
  enum class Kind { Default, Monitor, Named, File };

  Kind kind = Kind::Default;
  // Named: the server's name for the source; File: the file's path, in the
  // file system's encoding ("-" for standard input). Empty otherwise.
  std::string name;
  // A sound file starts again at its end. Kept across the choices, so a file
  // opened later plays the same way.
  bool loop = false;

  bool IsFile() const { return kind == Kind::File; }
  bool operator==(const SoundInput&) const = default;
};

// The input a user chose by the server's `name`, as the source list and
// OffersSource name it: empty for the default input, kDefaultMonitorName for
// the default output's monitor, else a source's own name. `loop` carried.
SoundInput ServerInput(const std::string& name, bool loop = false);
// The reverse: the server's name for a server's input (PulseSource takes
// it); empty for the default input and for a file.
std::string ServerName(const SoundInput& input);

// The settings' text of a server's input: "default", "monitor" or
// "name:NAME". Empty for a file, which is not kept.
std::string SettingsText(const SoundInput& input);
// The input `text` names; nothing when the text is no such value (an empty
// name, an unknown word, a file).
std::optional<SoundInput> InputFromSettingsText(std::string_view text);

}  // namespace zorvane

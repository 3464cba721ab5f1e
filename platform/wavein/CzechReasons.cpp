// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/CzechReasons.h"

#include <array>
#include <optional>
#include <regex>
#include <utility>

namespace zorvane {

namespace {

using Pair = std::pair<const char*, const char*>;

// Whole reasons: the sound server's side (PulseWaveIn) and the result codes'
// texts (WaveInErrorText).
constexpr std::array kWholeReasons = {
    Pair{"no sound server answered", "Žádný zvukový server neodpověděl."},
    Pair{"the sound server did not answer in time", "Zvukový server neodpověděl včas."},
    Pair{"the sound server has no default output", "Zvukový server nemá výchozí výstup."},
    Pair{"the sound server's default source does not exist",
         "Výchozí zdroj zvukového serveru neexistuje."},
    Pair{"the sound server refused the recording stream", "Zvukový server odmítl nahrávání."},
    Pair{"the sound source is not available",
         "Zdroj zvuku není dostupný: zvukový server skončil nebo nahrávání ukončil."},
    Pair{"no such input device", "Takové vstupní zařízení neexistuje."},
    Pair{"out of memory", "Nedostatek paměti."},
    Pair{"the sound format is not supported by the source",
         "Zdroj tento zvukový formát nepodporuje."},
};

// What a sound file's reason says after its name and ": " (SoundFileReader,
// and libsndfile's most common words).
constexpr std::array kFileReasons = {
    Pair{"the file has no channels", "soubor nemá žádný kanál"},
    Pair{"the file holds no sound", "soubor neobsahuje žádný zvuk"},
    Pair{"Format not recognised.", "formát souboru nebyl rozpoznán"},
    Pair{"File contains data in an unknown format.", "soubor obsahuje data v neznámém formátu"},
    Pair{"Unspecified internal error.", "neurčená vnitřní chyba knihovny libsndfile"},
};

// The system's words for the errors opening a file meets most (strerror in
// the C locale; in a Czech locale they come in Czech already).
constexpr std::array kSystemWords = {
    Pair{"No such file or directory", "soubor neexistuje"},
    Pair{"Permission denied", "přístup odepřen"},
    Pair{"Not a directory", "část cesty není složka"},
    Pair{"Is a directory", "je to složka"},
    Pair{"Too many levels of symbolic links", "příliš mnoho úrovní symbolických odkazů"},
    Pair{"File name too long", "název souboru je příliš dlouhý"},
    Pair{"Input/output error", "chyba vstupu/výstupu"},
    Pair{"No such device or address", "zařízení nebo adresa neexistuje"},
    Pair{"Operation not permitted", "operace není povolena"},
};

// Finds an exact match of the whole text, case and full stop included, by going through the table
// in order. An empty result means "not in this table", which lets the callers go on to their
// patterns. N is deduced, so tables of different lengths share the function.
template <size_t N>
std::optional<std::string> Look(const std::array<Pair, N>& table, const std::string& english) {
  for (const auto& [from, to] : table)
    if (english == from)
      return std::string(to);
  return std::nullopt;
}

// Words that are not in the table come back as they are, so a message already in Czech passes
// through, while "Permission denied" becomes "přístup odepřen".
std::string SystemWords(const std::string& words) {
  return Look(kSystemWords, words).value_or(words);
}

// The part of a sound file's reason after its name.
std::optional<std::string> FileReason(const std::string& why) {
  // Fixed phrases come first, then the patterns for those that carry numbers or quoted text. An
  // empty result matters to CzechReason: it is the sign to try another split between name and
  // reason.
  if (auto known = Look(kFileReasons, why))
    return known;
  std::smatch m;
  // Each pattern is static, so it is compiled once, on first use. regex_match must cover the whole
  // text, so a phrase with anything before or after it does not count. "the sample rate 4000 Hz is
  // outside 8000 to 96000 Hz" gives "vzorkovací kmitočet 4000 Hz je mimo rozsah 8000 až 96000 Hz".
  static const std::regex rate(R"(the sample rate (\d+) Hz is outside (\d+) to (\d+) Hz)");
  if (std::regex_match(why, m, rate))
    return "vzorkovací kmitočet " + m.str(1) + " Hz je mimo rozsah " + m.str(2) + " až " +
           m.str(3) + " Hz";
  static const std::regex resample(R"(cannot resample: (.*))");
  // What follows the colon is quoted untranslated.
  if (std::regex_match(why, m, resample))
    return "nelze převzorkovat: " + m.str(1);
  static const std::regex silentMs(R"(no answer within (\d+) ms)");
  if (std::regex_match(why, m, silentMs))
    return "do " + m.str(1) + " ms nepřišla žádná data";
  static const std::regex silentS(R"(nothing arrived within (\d+) s)");
  if (std::regex_match(why, m, silentS))
    return "do " + m.str(1) + " s nepřišla žádná data";
  // The second group takes whatever follows the seconds, possibly nothing, and it is appended as
  // it stands.
  static const std::regex damaged(R"(the file is damaged or cut short after (\d+) s(.*))");
  if (std::regex_match(why, m, damaged))
    return "soubor je po " + m.str(1) + " s poškozený nebo useknutý" + m.str(2);
  return std::nullopt;
}

}  // namespace

// Tries whole sentences first, then sentences with a name in them, then "NAME: why"; the first
// match returns. The whole sentences carry their own capital and full stop, while the file reasons
// and system words have neither, because they are set into a sentence here that adds the stop. New
// table entries have to keep to that.
std::string CzechReason(const std::string& reason) {
  if (auto whole = Look(kWholeReasons, reason))
    return *whole;
  std::smatch m;
  // The pattern itself contains a bracket followed by a quotation mark, which would end a plain
  // raw string, hence the delimiter "re".
  static const std::regex noSource(R"re(the sound server has no source named "(.*)")re");
  if (std::regex_match(reason, m, noSource))
    return "Zvukový server nemá zdroj s názvem „" + m.str(1) + "“.";
  // The last group admits no colon, so the name reaches up to the last ": ". "cannot open a:
  // b.wav: Permission denied" gives the name "a: b.wav" and the words "Permission denied".
  static const std::regex cannotOpen(R"(cannot open (.*): ([^:]*))");
  if (std::regex_match(reason, m, cannotOpen))
    return "Soubor " + m.str(1) + " nelze otevřít: " + SystemWords(m.str(2)) + ".";
  static const std::regex folder(R"((.*) is a folder, not a sound file)");
  if (std::regex_match(reason, m, folder))
    return m.str(1) + " je složka, ne zvukový soubor.";
  // "NAME: why": the name may hold ": " itself, so every split is tried from
  // the right, the shortest known why winning.
  for (size_t at = reason.rfind(": "); at != std::string::npos && at > 0;
       at = reason.rfind(": ", at - 1)) {
    // "a.wav: cannot resample: X" is split at its last ": " first, which leaves the unknown "X";
    // the next split to the left leaves "cannot resample: X", which is known, and the name
    // "a.wav". The loop stops at position 0, since at - 1 would wrap round there and start the
    // search again from the end.
    if (auto why = FileReason(reason.substr(at + 2)))
      return "Soubor " + reason.substr(0, at) + ": " + *why + ".";
  }
  return reason;
}

}  // namespace zorvane

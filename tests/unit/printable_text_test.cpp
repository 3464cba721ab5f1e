// SPDX-License-Identifier: GPL-3.0-or-later
// Outside text made safe for a terminal: controls escaped, valid UTF-8 kept,
// broken UTF-8 shown byte by byte.

#include <gtest/gtest.h>

#include <string>

#include "base/PrintableText.h"

namespace zorvane {
namespace {

TEST(PrintableTextTest, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain name.wav", "plain name.wav"},
      // A title change and a screen clear, as an argument may carry them.
      {"--\x1b]0;owned\a\x1b[2J", "--\\x1b]0;owned\\x07\\x1b[2J"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\slash"},
      // Czech, Japanese and a four-byte character stay as they are.
      {"Výchozí vstup 音 \xF0\x9F\x8E\xB5", "Výchozí vstup 音 \xF0\x9F\x8E\xB5"},
      // C1 controls (U+009B is a CSI to many terminals), U+00A0 is not one.
      {"\xC2\x9B"
       "2J\xC2\x85\xC2\xA0",
       "\\u009b2J\\u0085\xC2\xA0"},
      // A lone 8-bit CSI, a cut sequence, overlong and surrogate forms,
      // past U+10FFFF.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"cut\xE2\x82", "cut\\xe2\\x82"},
      {"\xC0\xAF", "\\xc0\\xaf"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xE2\x1b[", "\\xe2\\x1b["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(PrintableText(c.in), c.out);
  }
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text from outside the program (an argument, a file name, what a sound
// server or a file says) made safe to print on a terminal: a control
// character in it would otherwise move the cursor, clear the screen or set
// the window title. Every character below U+0020, U+007F and the C1 controls
// U+0080..U+009F are written as escapes ("\n", "\t", "\r", otherwise "\x1b"
// for a byte and "\u009b" for a C1 control), and each byte that is not part of
// valid UTF-8 as "\xNN". Everything else, other scripts included, stays as
// it is.
//
// Pure function; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane {

namespace printable_detail {

inline void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xFu];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (at
// least one byte left), 0 when it is not one; its code point in `code`.
inline size_t Utf8Sequence(std::string_view text, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u)
      return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return 0;
  return length;
}

}  // namespace printable_detail

inline std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<uint8_t>(text.front());
    if (lead < 0x80) {
      if (lead == '\n')
        out += "\\n";
      else if (lead == '\t')
        out += "\\t";
      else if (lead == '\r')
        out += "\\r";
      else if (lead < 0x20 || lead == 0x7F)
        printable_detail::AppendHex(out, "\\x", lead, 2);
      else
        out += static_cast<char>(lead);
      text.remove_prefix(1);
      continue;
    }
    uint32_t code = 0;
    const size_t length = printable_detail::Utf8Sequence(text, code);
    if (length == 0) {
      printable_detail::AppendHex(out, "\\x", lead, 2);
      text.remove_prefix(1);
    } else {
      if (code <= 0x9F)
        printable_detail::AppendHex(out, "\\u", code, 4);
      else
        out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace zorvane

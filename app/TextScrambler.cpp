// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TextScrambler.h"

namespace zorvane {

int32_t TextKeyBase = 0;

namespace {

constexpr unsigned kOffset = 0x2D;

// Only the low six bits count: 0x5E3A gives 0x3A.
unsigned Key() {
  return static_cast<unsigned>(TextKeyBase) & 0x3Fu;
}

}  // namespace

std::string UnscrambleText(std::string_view stored) {
  std::string text(stored.size(), '\0');
  const unsigned key = Key();
  for (size_t i = 0; i < stored.size(); ++i) {
    const unsigned byte = static_cast<unsigned char>(stored[i]);
    // The subtraction comes first because scrambling adds last. A byte below 0x2D wraps round in
    // unsigned arithmetic, and the mask brings it back modulo 256. With key 0x3A, stored 0xA8
    // becomes 0x7B, then 0x41.
    text[i] = static_cast<char>(((byte - kOffset) ^ key) & 0xFFu);
  }
  return text;
}

std::string ScrambleText(std::string_view text) {
  std::string stored(text.size(), '\0');
  const unsigned key = Key();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned byte = static_cast<unsigned char>(text[i]);
    stored[i] = static_cast<char>(((byte ^ key) + kOffset) & 0xFFu);
  }
  return stored;
}

}  // namespace zorvane

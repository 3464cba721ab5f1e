// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: WAV files built byte by byte, little-endian, as a test needs
// them (consistent, or with one field wrong). Any thread.

#include <cstdint>
#include <cstring>
#include <vector>

namespace zorvane::test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<uint8_t>(tag[i]));
}

struct Format {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int32_t byteRate = -1;  // -1: consistent with the rest
  int32_t blockAlign = -1;
};

// A WAV file of `samples` (already interleaved) with an optional extra chunk
// before the format.
inline Bytes MakeWav(const Format& f, const std::vector<int16_t>& samples,
                     bool extraChunk = false) {
  const uint16_t align = f.blockAlign >= 0 ? static_cast<uint16_t>(f.blockAlign)
                                           : static_cast<uint16_t>(f.channels * f.bits / 8);
  const uint32_t rate = f.byteRate >= 0 ? static_cast<uint32_t>(f.byteRate) : f.rate * align;
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 0);  // filled below
  PutTag(b, "WAVE");
  if (extraChunk) {
    PutTag(b, "LIST");
    Put32(b, 3);
    PutTag(b, "abc");  // odd length 3, then one pad byte
  }
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, rate);
  Put16(b, align);
  Put16(b, f.bits);
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t s : samples)
    Put16(b, static_cast<uint16_t>(s));
  const auto riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

}  // namespace zorvane::test

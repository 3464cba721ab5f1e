// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the sound file decoder: any bytes, read by libsndfile
// through its virtual I/O from memory, then mixed, resampled and converted
// by our reader. Any input must be refused with a reason or decode to an end;
// a read never returns more than asked, and after a rewind the same samples
// come again. Built with clang and run for a bounded time by scripts/test
// (tests/fuzz/run).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/SoundFileReader.h"

namespace {

// Enough for any input the fuzzer makes at its length limit.
constexpr size_t kMaxSamples = size_t{1} << 22;

std::vector<int16_t> ReadAll(zorvane::SoundFileReader& reader) {
  std::vector<int16_t> all;
  int16_t block[777];
  while (all.size() < kMaxSamples) {
    const size_t n = reader.Read(block, std::size(block));
    if (n > std::size(block))
      std::abort();
    if (n == 0)
      break;
    all.insert(all.end(), block, block + n);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvane::SoundFileReader reader;
  if (!reader.OpenMemory(data, size)) {
    if (reader.Failure().empty() || reader.IsOpen())
      std::abort();
    return 0;
  }
  const std::vector<int16_t> first = ReadAll(reader);
  if (first.empty())  // an open file holds sound
    std::abort();
  if (first.size() < kMaxSamples && reader.Rewind() && ReadAll(reader) != first)
    std::abort();
  return 0;
}

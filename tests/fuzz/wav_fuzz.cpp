// libFuzzer target for the WAV header parser: any input must either be
// refused or describe samples that lie inside it, in whole frames, in one of
// the three formats. Built with clang and run for a bounded time by
// scripts/test (tests/fuzz/run).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/wavein/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvane::WavInfo info;
  if (zorvane::ParseWav(data, size, info) != zorvane::WavError::kNone)
    return 0;
  const bool known =
      (info.channels == 1 && (info.samplesPerSec == 22050 || info.samplesPerSec == 44100)) ||
      (info.channels == 2 && info.samplesPerSec == 44100);
  const size_t frame = info.channels * 2u;
  if (!known || info.dataOffset > size || info.dataBytes > size - info.dataOffset ||
      info.dataBytes % frame != 0)
    std::abort();
  // Touch every sample byte, so a wrong extent is caught by AddressSanitizer too.
  unsigned sum = 0;
  for (size_t i = 0; i < info.dataBytes; ++i)
    sum += data[info.dataOffset + i];
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

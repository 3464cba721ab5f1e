#pragma once

// Reading a WAV file's header: where its 16-bit PCM samples lie and in which
// of the formats the recorder knows (22050 Hz mono, 44100 Hz mono, 44100 Hz
// stereo). Anything else is refused with a reason, never misread. Hardened
// against truncated and malformed files: every size is checked against the
// bytes that are really there.
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>

namespace zorvane {

enum class WavError {
  kNone,
  kNotRiffWave,        // no "RIFF" ... "WAVE" at the start
  kTruncated,          // a chunk header or the format chunk runs past the end
  kNoFormat,           // no "fmt " chunk before the data
  kNoData,             // no "data" chunk
  kNotPcm,             // compressed or floating-point samples
  kUnsupportedFormat,  // not 16 bits, or not one of the three rate / channel pairs
  kInconsistent,       // block align or byte rate do not match the format
};

struct WavInfo {
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  size_t dataOffset = 0;  // first sample byte
  size_t dataBytes = 0;   // whole frames present in the file (a truncated data chunk is cut)
};

WavError ParseWav(const uint8_t* bytes, size_t size, WavInfo& info);
const char* WavErrorText(WavError error);

}  // namespace zorvane

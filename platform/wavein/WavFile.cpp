/*
 * Walks the chunks of a WAV image in memory, front to back, and works out where the samples lie
 * without reading them. CheckFormat judges a format chunk and fills in the channel count and rate;
 * ParseWav needs those to cut the data to whole frames, so the format has to come before the data.
 * The first data chunk ends the walk, and whatever follows it is not looked at.
 */
#include "platform/wavein/WavFile.h"

#include <cstring>

namespace zorvane {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Known(uint16_t channels, uint32_t rate) {
  return (channels == 1 && (rate == 22050 || rate == 44100)) || (channels == 2 && rate == 44100);
}

// info is written only once every check has passed. bytes is the chunk's declared length, which
// ParseWav has already held against the end of the file.
WavError CheckFormat(const uint8_t* fmt, size_t bytes, WavInfo& info) {
  if (bytes < 16)
    return WavError::kTruncated;
  uint16_t tag = Le16(fmt);
  const uint16_t channels = Le16(fmt + 2);
  const uint32_t rate = Le32(fmt + 4);
  const uint32_t byteRate = Le32(fmt + 8);
  const uint16_t blockAlign = Le16(fmt + 12);
  const uint16_t bits = Le16(fmt + 14);
  if (tag == kTagExtensible) {
    // The sub-format's first two bytes carry the real tag.
    if (bytes < 40 || Le16(fmt + 16) < 22)
      return WavError::kTruncated;
    tag = Le16(fmt + 24);
  }
  if (tag != kTagPcm)
    return WavError::kNotPcm;
  if (bits != 16 || !Known(channels, rate))
    return WavError::kUnsupportedFormat;
  // 44100 Hz stereo, for example, must give a block align of 4 and a byte rate of 176400.
  if (blockAlign != channels * 2 || byteRate != rate * blockAlign)
    return WavError::kInconsistent;
  info.channels = channels;
  info.samplesPerSec = rate;
  return WavError::kNone;
}

}  // namespace

WavError ParseWav(const uint8_t* bytes, size_t size, WavInfo& info) {
  info = WavInfo{};
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return WavError::kNotRiffWave;
  bool haveFormat = false;
  size_t at = 12;
  while (at < size) {
    if (size - at < 8)
      return WavError::kTruncated;
    const uint8_t* chunk = bytes + at;
    const size_t chunkBytes = Le32(chunk + 4);
    const size_t payload = at + 8;
    const size_t present = size - payload;
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat)
        return WavError::kNoFormat;
      // A recording cut short keeps what it has, in whole frames.
      const size_t frame = info.channels * 2u;
      // A stereo chunk that declares 1000 bytes but has 403 present keeps 400. An empty chunk
      // still succeeds, with dataBytes 0.
      const size_t usable = chunkBytes < present ? chunkBytes : present;
      info.dataOffset = payload;
      info.dataBytes = usable - usable % frame;
      return WavError::kNone;
    }
    if (chunkBytes > present)
      return WavError::kTruncated;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      const WavError error = CheckFormat(bytes + payload, chunkBytes, info);
      if (error != WavError::kNone)
        return error;
      haveFormat = true;
    }
    // Chunks are padded to an even length; the pad byte may be missing at the end.
    const size_t padded = chunkBytes + (chunkBytes & 1u);
    // Comparing with what is left before moving on keeps at below size, so the subtractions above
    // cannot wrap. A last chunk of 5 bytes without its pad gives 6 against 5 and ends the walk.
    if (padded >= present)
      break;
    at = payload + padded;
  }
  return haveFormat ? WavError::kNoData : WavError::kNoFormat;
}

const char* WavErrorText(WavError error) {
  switch (error) {
    case WavError::kNone:
      return "no error";
    case WavError::kNotRiffWave:
      return "not a WAV file";
    case WavError::kTruncated:
      return "the WAV file is truncated or damaged";
    case WavError::kNoFormat:
      return "the WAV file has no format description before its samples";
    case WavError::kNoData:
      return "the WAV file holds no samples";
    case WavError::kNotPcm:
      return "the WAV file is not plain PCM";
    case WavError::kUnsupportedFormat:
      return "the WAV file is not 16-bit 22050 Hz mono, 44100 Hz mono or 44100 Hz stereo";
    case WavError::kInconsistent:
      return "the WAV file's format description contradicts itself";
  }
  return "unknown WAV error";
}

}  // namespace zorvane

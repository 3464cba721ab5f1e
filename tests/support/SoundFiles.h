// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: real sound files written by libsndfile, holding a known
// tone, in any format libsndfile writes (WAV of every depth, FLAC, Ogg
// Vorbis, Opus, MP3 where its encoder is built in). Any thread.

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zorvane::test {

struct ToneFile {
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;  // libsndfile's major | subtype
  int rate = 44100;
  int channels = 1;
  double seconds = 0.3;
  double hz = 1000.0;
  double amplitude = 0.5;  // of full scale
  int toneChannel = -1;    // the only channel with the tone; -1: all of them
  double leadSeconds = 0;  // silence before the tone
};

// Whether libsndfile can write `format` at this rate and channel count.
inline bool CanWrite(int format, int rate, int channels) {
  SF_INFO info{};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  return sf_format_check(&info) != 0;
}

// Writes the tone file; an empty string when it worked, else why not.
inline std::string WriteToneFile(const std::string& path, const ToneFile& tone) {
  SF_INFO info{};
  info.format = tone.format;
  info.samplerate = tone.rate;
  info.channels = tone.channels;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return sf_strerror(nullptr);
  const auto lead = static_cast<size_t>(tone.leadSeconds * tone.rate);
  const auto frames = lead + static_cast<size_t>(tone.seconds * tone.rate);
  std::vector<float> samples(frames * static_cast<size_t>(tone.channels), 0.0f);
  for (size_t i = lead; i < frames; ++i) {
    const auto v =
        static_cast<float>(tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.hz *
                                                     static_cast<double>(i) / tone.rate));
    for (int c = 0; c < tone.channels; ++c)
      if (tone.toneChannel < 0 || tone.toneChannel == c)
        samples[i * static_cast<size_t>(tone.channels) + static_cast<size_t>(c)] = v;
  }
  const sf_count_t written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
  std::string error = written == static_cast<sf_count_t>(frames) ? "" : sf_strerror(file);
  sf_close(file);
  return error;
}

// Writes 16-bit mono samples as a WAV file; an empty string when it worked.
inline std::string WriteSamplesFile(const std::string& path, const std::vector<int16_t>& samples,
                                    int rate) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.samplerate = rate;
  info.channels = 1;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return sf_strerror(nullptr);
  const auto frames = static_cast<sf_count_t>(samples.size());
  std::string error =
      sf_writef_short(file, samples.data(), frames) == frames ? "" : sf_strerror(file);
  sf_close(file);
  return error;
}

}  // namespace zorvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: sounds made by real programs, as 16-bit mono samples at
// 44100 Hz. sox synthesises (tones, noise, plucked strings: any `synth`
// line), espeak-ng speaks, sox resamples its speech. Any thread; each call
// runs the programs and waits for them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zorvane::test {

// The raw samples a shell pipeline writes on its standard output.
inline std::vector<int16_t> SamplesFrom(const std::string& command) {
  std::vector<int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return samples;
  int16_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, sizeof buffer[0], 4096, pipe)) > 0)
    samples.insert(samples.end(), buffer, buffer + got);
  if (pclose(pipe) != 0)
    samples.clear();
  return samples;
}

// sox's effects after `-n`: "synth 4 sine 150", "synth 3 pinknoise".
inline std::vector<int16_t> SoxSound(const std::string& effects) {
  return SamplesFrom("sox -n -t raw -r 44100 -e signed -b 16 -c 1 - " + effects + " 2>/dev/null");
}

// `text` spoken by espeak-ng in `voice`, at 44100 Hz.
inline std::vector<int16_t> Speech(const std::string& text, const std::string& voice = "cs") {
  return SamplesFrom("espeak-ng -v " + voice + " --stdout '" + text +
                     "' 2>/dev/null | sox -t wav - -t raw -r 44100 -e signed -b 16 -c 1 - "
                     "2>/dev/null");
}

// The RMS level of `samples` in dB of full scale (a full-scale square: 0).
inline double RmsDb(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (const int16_t s : samples)
    sum += static_cast<double>(s) * s;
  return 10.0 * std::log10(sum / static_cast<double>(samples.size()) / (32768.0 * 32768.0));
}

// `samples` scaled to an RMS level of `db` dB of full scale, clipped.
inline std::vector<int16_t> AtRms(std::vector<int16_t> samples, double db) {
  const double factor = std::pow(10.0, (db - RmsDb(samples)) / 20.0);
  for (int16_t& s : samples)
    s = static_cast<int16_t>(std::lround(std::clamp(s * factor, -32768.0, 32767.0)));
  return samples;
}

}  // namespace zorvane::test

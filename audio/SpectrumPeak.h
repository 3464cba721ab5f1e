// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading levels and tones off the spectrum: levels in decibels relative to
// full scale, the strongest band of the newest row with its tone's frequency
// and level refined between the transform's bins, and the nearest note of
// equal temperament (A4 = 440 Hz) with the deviation in cents.
//
// The refinement: the transform leaves the spectrum of the two newest blocks
// without a window; a Hann window is applied in the frequency domain
// (0.5 X[k] - 0.25 (X[k-1] + X[k+1]), once the halves of the sample buffer are
// put back in time order, which flips the sign of every odd bin), and a
// parabola through the log magnitudes of the largest bin and its two
// neighbours gives the peak's position and height. For a steady sine that is
// within 0.02 of a bin (0.2 Hz) in frequency and 0.35 dB in level.
//
// Plain C++; pure functions, any thread.

#include <cstdint>
#include <string>

#include "audio/FastFT.h"
#include "audio/FrequencyAxis.h"

namespace zorvane {

class SpectrumState;

// The magnitude a full-scale sine (amplitude 32768) leaves in its bin: the
// transform scales by 1/N, so a sine of amplitude A gives A / 2.
inline constexpr double kFullScaleMagnitude = 16384.0;
// Below this many decibels a level counts as silence (a magnitude of 0.5,
// the smallest a rounded level keeps).
inline constexpr double kSilenceDecibels = -90.3;

// 20 log10(magnitude / kFullScaleMagnitude); kSilenceDecibels for a
// magnitude too small to hold a level.
double LevelDecibels(double magnitude);

struct PeakReading {
  // false in silence: every band of the row at 0, or the strongest holding
  // only what leaks in from beyond the axis
  bool found = false;
  int32_t band = -1;  // the strongest band of the newest row
  double hz = 0.0;    // the tone's frequency, refined between bins
  double decibels = 0.0;
};

// The tone in band `band` of `axis` from the transform's output `bins`
// (kTransformPoints of them): the largest windowed bin among those whose
// centres lie in the band and the one beside it on either side (the nearest
// bin for a band that holds none), refined.
PeakReading RefinePeak(const FrequencyAxis& axis, int32_t band, const FFTComplex* bins);

// The strongest band of the newest row of `state`'s grid (the lowest of
// equals), refined from the transform's last output. GUI thread.
PeakReading NewestPeak(const SpectrumState& state);

struct NoteReading {
  std::string name;   // "A4", "C#5": the note and its octave, C4 the middle C
  int32_t cents = 0;  // -50 .. 50
};
// The equal-tempered note nearest `hz` (> 0).
NoteReading NearestNote(double hz);

// "−6,0 dB" with `decimalPoint`, `decimals` decimals (one unless told), a
// true minus sign; silence reads "−∞ dB".
std::string DecibelText(double decibels, const std::string& decimalPoint, int decimals = 1);
// "Vrchol: 440,0 Hz  A4 +0 ¢  −6,0 dB": one decimal below 1 kHz, whole hertz
// above; "Vrchol: –" in silence.
std::string PeakText(const PeakReading& peak, const std::string& decimalPoint);

}  // namespace zorvane

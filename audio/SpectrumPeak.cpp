// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SpectrumPeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/SpectrumState.h"

namespace zorvane {

namespace {

// Finds the tone behind the strongest band and words it for display. NewestPeak picks the band by
// its rounded level, RefinePeak goes back to the transform's bins for frequency and level, and
// PeakText joins the result with NearestNote and DecibelText. Nothing is kept between calls. A
// reading with found false must be checked first, because its frequency may be 0, which has no
// note.
constexpr int32_t kLastBin = kTransformPoints / 2 - 1;  // below the Nyquist bin

// |Hann-windowed bin k| of the time-ordered blocks; 1 <= k <= kLastBin.
double WindowedMagnitude(const FFTComplex* bins, int32_t k) {
  // Bin k of the buffer in time order is (-1)^k times the buffer's own.
  const double sign = (k % 2 == 0) ? 1.0 : -1.0;
  const FFTComplex& below = bins[k - 1];
  const FFTComplex& at = bins[k];
  const FFTComplex& above = bins[k + 1];
  // The neighbours are added, not subtracted, because their order sign is opposite to bin k's and
  // turns the Hann window's -0.25 into +0.25.
  const double re = sign * (0.5 * at.re + 0.25 * (below.re + above.re));
  const double im = sign * (0.5 * at.im + 0.25 * (below.im + above.im));
  return std::hypot(re, im);
}

std::string WithPoint(const char* text, const std::string& decimalPoint) {
  std::string s = text;
  if (const size_t point = s.find('.'); point != std::string::npos)
    s.replace(point, 1, decimalPoint);
  return s;
}

}  // namespace

double LevelDecibels(double magnitude) {
  // The negated comparison sends NaN to silence as well. A magnitude of 8192 gives about -6.02 dB.
  if (!(magnitude >= 0.5))
    return kSilenceDecibels;
  return 20.0 * std::log10(magnitude / kFullScaleMagnitude);
}

PeakReading RefinePeak(const FrequencyAxis& axis, int32_t band, const FFTComplex* bins) {
  const BandSpan span = axis.Span(band);
  int32_t first = static_cast<int32_t>(std::ceil(span.lowHz / kBinWidthHz));
  int32_t last = static_cast<int32_t>(std::floor(span.highHz / kBinWidthHz));
  if (last < first)  // no bin centre inside: the nearest one
    first = last =
        static_cast<int32_t>(std::lround(std::sqrt(span.lowHz * span.highHz) / kBinWidthHz));
  // One extra bin on either side catches a tone near the band's edge. The limits leave room for
  // the parabola: best + 1 is windowed too and reads best + 2, at most the Nyquist bin.
  first = std::clamp(first - 1, 2, kLastBin - 1);
  last = std::clamp(last + 1, 2, kLastBin - 1);

  int32_t best = first;
  double bestMagnitude = -1.0;
  for (int32_t k = first; k <= last; ++k) {
    const double m = WindowedMagnitude(bins, k);
    if (m > bestMagnitude) {
      bestMagnitude = m;
      best = k;
    }
  }
  PeakReading peak;
  peak.band = band;
  // Returning here keeps the logarithm of zero out of the fit; hz stays 0.
  if (!(bestMagnitude > 0.0))
    return peak;
  const double tiny = 1e-30;
  const double a = std::log(std::max(WindowedMagnitude(bins, best - 1), tiny));
  const double b = std::log(bestMagnitude);
  const double c = std::log(std::max(WindowedMagnitude(bins, best + 1), tiny));
  // The second difference is negative at a true maximum. Logs of 1, 2 and 1.5 give a curve of
  // -1.5, an offset of 0.167 and a peak of about 2.021.
  const double curve = a - 2.0 * b + c;
  double offset = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
  // When best sits at the end of the search range, the neighbour outside may be larger and push
  // the vertex further than half a bin; the clamp holds it.
  offset = std::clamp(offset, -0.5, 0.5);
  const double logPeak = b - 0.25 * (a - c) * offset;
  // The Hann window halves a bin's magnitude at its centre.
  peak.decibels = LevelDecibels(2.0 * std::exp(logPeak));
  // What only leaks into the band from a tone beyond it is no tone of its own.
  peak.found = peak.decibels > kSilenceDecibels;
  peak.hz = (best + offset) * kBinWidthHz;
  return peak;
}

PeakReading NewestPeak(const SpectrumState& state) {
  PeakReading none;
  if (state.GridBands < 1 || !state.SpectrumFFT)
    return none;
  // Starting at level 0 with a strict comparison leaves strongest at -1 for an all-zero row, and
  // keeps the lowest band among equals.
  int32_t strongest = -1, level = 0;
  for (int32_t band = 0; band < state.GridBands; ++band) {
    const int32_t l = state.Level(band, 0);
    if (l > level) {
      level = l;
      strongest = band;
    }
  }
  if (strongest < 0)
    return none;
  return RefinePeak(state.AxisInUse(), strongest, state.SpectrumFFT->Output.data());
}

NoteReading NearestNote(double hz) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // A4 is key 69 and each semitone adds 1, so 441 Hz gives about 69.039: A4 and 4 cents.
  const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
  const double nearest = std::round(midi);
  const auto key = static_cast<int32_t>(nearest);
  // The remainder of a negative key is negative in C++, so 12 is added before the second
  // remainder: key -1 becomes 11, a B.
  const int32_t pitchClass = ((key % 12) + 12) % 12;
  const int32_t octave = (key - pitchClass) / 12 - 1;
  NoteReading note;
  note.name = std::string(kNames[static_cast<size_t>(pitchClass)]) + std::to_string(octave);
  note.cents = static_cast<int32_t>(std::lround((midi - nearest) * 100.0));
  return note;
}

std::string DecibelText(double decibels, const std::string& decimalPoint, int decimals) {
  if (decibels <= kSilenceDecibels)
    return "\u2212\u221e dB";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(decibels));
  // A value that rounds to zero loses its minus: -0.04 prints as 0.0, made up only of zeros and
  // the point.
  const bool negative = decibels < 0.0 && std::strspn(text, "0.") != std::strlen(text);
  return (negative ? "\u2212" : "") + WithPoint(text, decimalPoint) + " dB";
}

std::string PeakText(const PeakReading& peak, const std::string& decimalPoint) {
  if (!peak.found)
    return "Vrchol: \u2013";
  char frequency[32];
  // From 999.95 one decimal would round up to 1000.0, so whole hertz start there.
  if (peak.hz < 999.95)
    std::snprintf(frequency, sizeof frequency, "%.1f Hz", peak.hz);
  else
    std::snprintf(frequency, sizeof frequency, "%.0f Hz", peak.hz);
  const NoteReading note = NearestNote(peak.hz);
  // The sign is written separately, hence the absolute value after it; exactly 0 cents gets a
  // plus-minus sign.
  const std::string cents = (note.cents > 0   ? "+"
                             : note.cents < 0 ? "\u2212"
                                              : "\u00b1") +
                            std::to_string(std::abs(note.cents));
  return "Vrchol: " + WithPoint(frequency, decimalPoint) + "  " + note.name + " " + cents +
         " \u00a2  " + DecibelText(peak.decibels, decimalPoint);
}

}  // namespace zorvane

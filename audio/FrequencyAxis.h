// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the grid's bands map onto the FFT's bins. Linear: band j is bin
// startBin + j, one bin (10.77 Hz) per band. Logarithmic: the bands split the
// range from the start frequency (bin startBin) to 20 kHz in equal frequency
// ratios, so each octave takes the same width. A band's level is then the
// largest bin magnitude inside it (bins whose centres lie in the band); a
// band that holds no bin centre, as the narrow bands at the low end do, takes
// the magnitude interpolated linearly at its centre from the two bins beside
// it, so the low end rises and falls smoothly rather than in stairs.
//
// Plain C++; not thread safe, each user keeps its own.

#include <array>
#include <cstdint>
#include <string>

#include "audio/FastFT.h"

namespace zorvane {

inline constexpr double kSampleRateHz = 44100.0;
inline constexpr int32_t kTransformPoints = 4096;
inline constexpr double kBinWidthHz = kSampleRateHz / kTransformPoints;  // 10.7666 Hz
// The top of the logarithmic axis: the edge of hearing.
inline constexpr double kLogAxisTopHz = 20000.0;

struct BandSpan {
  double lowHz;
  double highHz;
};

class FrequencyAxis {
 public:
  static constexpr int32_t kMaxBands = 64;

  // The map for `bands` bands (1 .. 64) from bin `startBin` (at least 1 on
  // the logarithmic axis),
  // logarithmic or linear.
  void Set(bool logarithmic, int32_t startBin, int32_t bands);
  // Whether the map was made for these; Set is then not needed again.
  bool Matches(bool logarithmic, int32_t startBin, int32_t bands) const {
    return logarithmic == logarithmic_ && startBin == requestedStartBin_ &&
           bands == requestedBands_;
  }

  bool Logarithmic() const { return logarithmic_; }
  int32_t Bands() const { return bands_; }

  // Band j's edges. Linear: the bin's own width around its centre.
  BandSpan Span(int32_t band) const;
  // The edges of the whole axis: band 0's lower edge, the last band's upper.
  double LowHz() const { return Span(0).lowHz; }
  double HighHz() const { return Span(bands_ - 1).highHz; }
  // Where `hz` lies across the bands: 0 at the lower edge of band 0, j + 0.5
  // at the centre of band j, Bands() at the upper edge of the last one.
  double PositionOf(double hz) const;

  // Band j's magnitude from the transform's output `bins` (at least
  // kTransformPoints / 2 + 1 of them).
  double BandMagnitude(int32_t band, const FFTComplex* bins) const;

 private:
  struct Source {
    int32_t firstBin = 0;  // the bins whose centres lie in the band,
    int32_t lastBin = -1;  // none when lastBin < firstBin
    double centreBin = 0;  // where to interpolate when there are none
  };

  bool logarithmic_ = false;
  int32_t requestedStartBin_ = -1, requestedBands_ = -1;
  int32_t startBin_ = 1;
  int32_t bands_ = 1;
  double ratio_ = 1.0;  // logarithmic: the upper edge over the lower of every band
  std::array<Source, kMaxBands> sources_{};
};

}  // namespace zorvane

namespace zorvane {

// A frequency as a label: "21.5 Hz", "280 Hz", "2.15 kHz", "20 kHz", about
// three significant digits, with `decimalPoint` as the decimal separator
// and no grouping.
std::string FrequencyText(double hz, const std::string& decimalPoint);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/FrequencyAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvane {

namespace {

// Builds a table from bands to FFT bins and answers queries through it. Set clamps the request,
// stores start, count and ratio, then fills sources_; on the logarithmic axis it calls Span, so
// those three must be assigned before the loop. Span and PositionOf work from the stored values,
// BandMagnitude from the table alone. The label formatter at the end uses no axis state.
constexpr int32_t kTopBin = kTransformPoints / 2;  // the Nyquist bin

double Magnitude(const FFTComplex& bin) {
  return std::sqrt(static_cast<double>(bin.re) * bin.re + static_cast<double>(bin.im) * bin.im);
}

}  // namespace

void FrequencyAxis::Set(bool logarithmic, int32_t startBin, int32_t bands) {
  logarithmic_ = logarithmic;
  // Kept unclamped because Matches compares raw requests: asking for 100 bands stores 64 in
  // bands_, yet the same request still matches.
  requestedStartBin_ = startBin;
  requestedBands_ = bands;
  // Bin 0 (the mean) has no place on a logarithmic axis.
  startBin_ = std::clamp(startBin, logarithmic ? 1 : 0, kTopBin - 1);
  bands_ = std::clamp(bands, 1, kMaxBands);
  const double lowHz = startBin_ * kBinWidthHz;
  // From bin 1 with 64 bands the ratio is about 1857.6^(1/64), or 1.125. The floor of 1.0 covers a
  // start above the top frequency.
  ratio_ = logarithmic_ ? std::pow(std::max(kLogAxisTopHz / lowHz, 1.0), 1.0 / bands_) : 1.0;
  for (int32_t j = 0; j < bands_; ++j) {
    Source& source = sources_[static_cast<size_t>(j)];
    if (!logarithmic_) {
      source.firstBin = source.lastBin = std::min(startBin_ + j, kTopBin);
      source.centreBin = source.firstBin;
      continue;
    }
    const BandSpan span = Span(j);
    const double low = span.lowHz / kBinWidthHz, high = span.highHz / kBinWidthHz;
    // Centres k with low <= k < high; the last band keeps the top edge.
    source.firstBin = static_cast<int32_t>(std::ceil(low));
    // An upper edge exactly on a bin centre leaves that bin to the next band. A band from 1.12 to
    // 1.27 gets first 2 and last 1, which marks it empty.
    source.lastBin = std::min(static_cast<int32_t>(std::ceil(high)) - 1, kTopBin);
    source.centreBin = std::sqrt(low * high);
  }
}

BandSpan FrequencyAxis::Span(int32_t band) const {
  if (!logarithmic_) {
    const double centre = (startBin_ + band) * kBinWidthHz;
    return {centre - kBinWidthHz / 2, centre + kBinWidthHz / 2};
  }
  const double lowHz = startBin_ * kBinWidthHz;
  // The last edge exactly at the top, whatever the powers round to.
  const double high =
      band + 1 == bands_ ? std::max(kLogAxisTopHz, lowHz) : lowHz * std::pow(ratio_, band + 1);
  return {lowHz * std::pow(ratio_, band), high};
}

double FrequencyAxis::PositionOf(double hz) const {
  if (!logarithmic_)
    return hz / kBinWidthHz - startBin_ + 0.5;
  // A ratio of 1 would make the division below one by log 1, which is zero.
  if (hz <= 0 || ratio_ <= 1.0)
    return 0.0;
  return std::log(hz / (startBin_ * kBinWidthHz)) / std::log(ratio_);
}

// The band must be below Bands(), as later entries keep whatever an earlier Set left.
double FrequencyAxis::BandMagnitude(int32_t band, const FFTComplex* bins) const {
  const Source& source = sources_[static_cast<size_t>(band)];
  if (source.lastBin >= source.firstBin) {
    double largest = 0.0;
    for (int32_t k = source.firstBin; k <= source.lastBin; ++k)
      largest = std::max(largest, Magnitude(bins[k]));
    return largest;
  }
  const auto below = static_cast<int32_t>(std::floor(source.centreBin));
  const double t = source.centreBin - below;
  return (1.0 - t) * Magnitude(bins[below]) + t * Magnitude(bins[std::min(below + 1, kTopBin)]);
}

}  // namespace zorvane

namespace zorvane {

std::string FrequencyText(double hz, const std::string& decimalPoint) {
  // Switching at 999.5 makes 999.6 read 1 kHz, not 1000 Hz.
  const bool kilo = hz >= 999.5;
  const double value = kilo ? hz / 1000.0 : hz;
  const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string number = text;
  // 20.0 kHz reads 20 kHz; 2.50 reads 2.5.
  if (number.find('.') != std::string::npos) {
    // Only text with a point is stripped, so 280 keeps its final zero.
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
      number.pop_back();
  }
  if (const size_t point = number.find('.'); point != std::string::npos)
    number.replace(point, 1, decimalPoint);
  return number + (kilo ? " kHz" : " Hz");
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The bands' frequency axis: the edges of the bands, linear and logarithmic;
// a tone at each band's edges, read by that band; the narrow bands of the low
// end, which interpolate; a sine at the same height on either axis; and the
// frequencies as labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/FrequencyAxis.h"
#include "audio/SpectrumState.h"

namespace zorvane {
namespace {

constexpr double kBinHz = 44100.0 / 4096.0;

TEST(FrequencyAxisTest, BandEdges) {
  struct Case {
    bool log;
    int32_t startBin, bands;
    double low, high;  // of the whole axis
  };
  for (const Case c :
       {Case{false, 2, 24, 1.5 * kBinHz, 25.5 * kBinHz},
        Case{false, 200, 64, 199.5 * kBinHz, 263.5 * kBinHz},
        Case{true, 2, 24, 2 * kBinHz, 20000.0}, Case{true, 1, 16, kBinHz, 20000.0},
        Case{true, 200, 64, 200 * kBinHz, 20000.0}, Case{true, 2, 2, 2 * kBinHz, 20000.0}}) {
    SCOPED_TRACE(testing::Message()
                 << (c.log ? "log " : "linear ") << c.startBin << " " << c.bands);
    FrequencyAxis axis;
    axis.Set(c.log, c.startBin, c.bands);
    EXPECT_NEAR(axis.LowHz(), c.low, 1e-9);
    EXPECT_NEAR(axis.HighHz(), c.high, 1e-6);
    // Band to band without a gap, each the same ratio (log) or width (linear)
    // as the first, and the positions across the width follow the edges.
    const BandSpan first = axis.Span(0);
    for (int32_t j = 0; j < c.bands; ++j) {
      const BandSpan span = axis.Span(j);
      if (j > 0) {
        EXPECT_DOUBLE_EQ(span.lowHz, axis.Span(j - 1).highHz) << j;
      }
      if (c.log) {
        EXPECT_NEAR(span.highHz / span.lowHz, first.highHz / first.lowHz, 1e-9) << j;
      } else {
        EXPECT_NEAR(span.highHz - span.lowHz, kBinHz, 1e-9) << j;
      }
      EXPECT_NEAR(axis.PositionOf(span.lowHz), j, 1e-9) << j;
      // The centre: geometric on the logarithmic axis, arithmetic on the linear.
      const double centre =
          c.log ? std::sqrt(span.lowHz * span.highHz) : (span.lowHz + span.highHz) / 2;
      EXPECT_NEAR(axis.PositionOf(centre), j + 0.5, 1e-9) << j;
    }
  }
  // The 24-band axis from 21.5 Hz: about 1.33 a band, 2.4 bands an octave.
  FrequencyAxis axis;
  axis.Set(true, 2, 24);
  EXPECT_NEAR(axis.Span(0).highHz / axis.Span(0).lowHz, std::pow(20000.0 / (2 * kBinHz), 1.0 / 24),
              1e-12);
  EXPECT_NEAR(axis.Span(12).lowHz, std::sqrt(2 * kBinHz * 20000.0), 1e-6);
}

// The magnitudes of a spectrum given bin by bin, as the transform leaves them.
std::vector<FFTComplex> Spectrum(const std::function<double(int)>& magnitude) {
  std::vector<FFTComplex> bins(4096);
  for (int k = 0; k <= 2048; ++k)
    bins[static_cast<size_t>(k)] = {static_cast<float>(magnitude(k)), 0.0f};
  return bins;
}

TEST(FrequencyAxisTest, EachBandReadsTheLargestBinInsideIt) {
  FrequencyAxis axis;
  axis.Set(true, 2, 24);
  for (int32_t j = 0; j < 24; ++j) {
    const BandSpan span = axis.Span(j);
    const int first = static_cast<int>(std::ceil(span.lowHz / kBinHz));
    const int last = static_cast<int>(std::ceil(span.highHz / kBinHz)) - 1;
    if (last < first)
      continue;  // a narrow band: interpolated below
    // A peak on the band's first bin and on its last: the band reads it, the
    // bands beside it do not.
    for (const int peak : {first, last}) {
      SCOPED_TRACE(testing::Message() << "band " << j << " bin " << peak);
      const auto bins = Spectrum([peak](int k) { return k == peak ? 1000.0 : 1.0; });
      EXPECT_DOUBLE_EQ(axis.BandMagnitude(j, bins.data()), 1000.0);
      if (j > 0) {
        EXPECT_LT(axis.BandMagnitude(j - 1, bins.data()), 1000.0);
      }
      if (j < 23) {
        EXPECT_LT(axis.BandMagnitude(j + 1, bins.data()), 1000.0);
      }
    }
  }
}

TEST(FrequencyAxisTest, TheNarrowBandsOfTheLowEndInterpolateWithoutStairs) {
  FrequencyAxis axis;
  axis.Set(true, 2, 64);
  // Magnitudes rising bin by bin: every band reads more than the one below
  // it, the narrow ones (less than a bin wide) too, where taking the nearest
  // bin would repeat a value.
  const auto ramp = Spectrum([](int k) { return 10.0 * k; });
  int narrow = 0;
  for (int32_t j = 0; j < 64; ++j) {
    const BandSpan span = axis.Span(j);
    if (span.highHz - span.lowHz < kBinHz)
      ++narrow;
    if (j > 0) {
      EXPECT_GT(axis.BandMagnitude(j, ramp.data()), axis.BandMagnitude(j - 1, ramp.data())) << j;
    }
  }
  EXPECT_GE(narrow, 10);
  // Between two bins a narrow band takes the straight line between their
  // magnitudes at its centre.
  const auto two = Spectrum([](int k) { return k == 3 ? 100.0 : k == 4 ? 300.0 : 0.0; });
  for (int32_t j = 0; j < 64; ++j) {
    const BandSpan span = axis.Span(j);
    const double low = span.lowHz / kBinHz, high = span.highHz / kBinHz;
    if (low > 3.0 && high < 4.0) {
      const double centre = std::sqrt(low * high);
      EXPECT_NEAR(axis.BandMagnitude(j, two.data()), 100.0 + 200.0 * (centre - 3.0), 1e-9) << j;
    }
  }
}

// The newest row's loudest level for a sine at `hz`, on either axis.
int32_t LoudestLevel(bool log, int32_t startBin, double hz, double amplitude) {
  SpectrumState state;
  state.StartBin = startBin;
  state.SetGridSize(24, 24);
  state.SetLogFrequency(log);
  std::vector<int16_t> block(2048);
  for (int n = 0; n < 4096; ++n) {
    block[static_cast<size_t>(n % 2048)] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * n / 44100.0)));
    if (n % 2048 == 2047)
      state.StoreBlock(block.data());
  }
  state.MakeNewRow();
  int32_t loudest = 0;
  for (int band = 0; band < 24; ++band)
    loudest = std::max<int32_t>(loudest, state.Level(band, 0));
  return loudest;
}

TEST(FrequencyAxisTest, ASineStandsAsHighOnEitherAxis) {
  // On bin centres and between bins, from the bass to the treble; the linear
  // axis starts a few bins below the tone so that its 24 bands hold it.
  for (const double hz : {5 * kBinHz, 13.5 * kBinHz, 150.0, 440.0, 1000.0, 47 * kBinHz, 3000.0,
                          9000.0, 15000.0, 1800 * kBinHz}) {
    SCOPED_TRACE(testing::Message() << hz << " Hz");
    const int32_t startBin = std::clamp(static_cast<int32_t>(hz / kBinHz) - 5, 1, 1900);
    const double linear = LoudestLevel(false, startBin, hz, 16000.0);
    const double log = LoudestLevel(true, 2, hz, 16000.0);
    ASSERT_GT(linear, 1000.0);
    EXPECT_LT(std::abs(20 * std::log10(log / linear)), 1.0);
  }
}

TEST(FrequencyAxisTest, FrequenciesAsLabels) {
  struct Case {
    double hz;
    const char* point;
    const char* text;
  };
  for (const Case c :
       {Case{2 * kBinHz, ".", "21.5 Hz"}, Case{2 * kBinHz, ",", "21,5 Hz"},
        Case{280.0, ",", "280 Hz"}, Case{9.99, ".", "9.99 Hz"}, Case{50.0, ".", "50 Hz"},
        Case{999.7, ".", "1 kHz"}, Case{2153.32, ",", "2,15 kHz"}, Case{1500.0, ",", "1,5 kHz"},
        Case{20000.0, ",", "20 kHz"}, Case{12345.0, ".", "12.3 kHz"}})
    EXPECT_EQ(FrequencyText(c.hz, c.point), c.text) << c.hz;
}

}  // namespace
}  // namespace zorvane

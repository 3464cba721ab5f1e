// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/FastFT.h"

namespace zorvane {
namespace {

// The transform as defined: (1/N) * sum x[n] e^(+2 pi i n k / N), in double.
std::vector<std::complex<double>> ReferenceDft(const int16_t* x, int32_t n) {
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      // Reduce the angle exactly in integers to keep the reference accurate.
      const double angle =
          2.0 * std::numbers::pi * static_cast<double>((static_cast<int64_t>(j) * k) % n) / n;
      sum += static_cast<double>(x[j]) * std::polar(1.0, angle);
    }
    out[static_cast<size_t>(k)] = sum / static_cast<double>(n);
  }
  return out;
}

double Magnitude(const FFTComplex& c) {
  return std::hypot(static_cast<double>(c.re), c.im);
}

std::vector<int16_t> RandomSamples(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> x(n);
  for (auto& s : x)
    s = static_cast<int16_t>(dist(rng));
  return x;
}

struct SizeCase {
  int32_t requested;
  int32_t points;
  int32_t bits;
};

class FFTSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FFTSizeTest, RoundsToNearestPowerOfTwoInLogSense) {
  const SizeCase c = GetParam();
  TFastFT fft(nullptr, c.requested);
  EXPECT_EQ(fft.PointCount, c.points);
  EXPECT_EQ(fft.Bits, c.bits);
  EXPECT_EQ(fft.BitReverse.size(), static_cast<size_t>(c.points));
  EXPECT_EQ(fft.Twiddles.size(), static_cast<size_t>(c.points / 2));
  EXPECT_EQ(fft.Output.size(), static_cast<size_t>(c.points));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FFTSizeTest,
                         ::testing::Values(SizeCase{4096, 4096, 12}, SizeCase{256, 256, 8},
                                           SizeCase{3000, 4096, 12}, SizeCase{10000, 8192, 13},
                                           SizeCase{5792, 4096, 12}, SizeCase{5793, 8192, 13},
                                           SizeCase{2, 2, 1}, SizeCase{1 << 20, 8192, 13},
                                           SizeCase{1, 2, 1}, SizeCase{0, 2, 1}));

TEST(FFTTables, BitReverseAndTwiddles) {
  TFastFT fft(nullptr, 8);
  EXPECT_EQ(fft.BitReverse, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  ASSERT_EQ(fft.Twiddles.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 8;
    EXPECT_EQ(fft.Twiddles[static_cast<size_t>(i)].cosine, static_cast<float>(std::cos(angle)));
    EXPECT_EQ(fft.Twiddles[static_cast<size_t>(i)].sine, static_cast<float>(std::sin(angle)));
  }
}

// Random full-range input against the double-precision DFT, for the sizes the
// program and the size rounding produce.
class FFTAccuracyTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(FFTAccuracyTest, MatchesReferenceDft) {
  const int32_t requested = GetParam();
  TFastFT probe(nullptr, requested);
  const int32_t n = probe.PointCount;
  // A few samples of slack before and after the window catch reads outside it.
  const int32_t offset = 3;
  std::vector<int16_t> buffer = RandomSamples(static_cast<size_t>(n + 2 * offset), 1234u + n);

  TFastFT fft(buffer.data(), requested);
  fft.Execute(offset);
  const auto reference = ReferenceDft(buffer.data() + offset, n);

  // Each stored value is a float; the error grows with log2 N of roundings of
  // values up to full scale.
  const double tolerance = 32768.0 * 1e-6;
  double worst = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const auto& got = fft.Output[static_cast<size_t>(k)];
    const auto& want = reference[static_cast<size_t>(k)];
    worst = std::max({worst, std::abs(got.re - want.real()), std::abs(got.im - want.imag())});
  }
  EXPECT_LT(worst, tolerance) << "N = " << n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FFTAccuracyTest, ::testing::Values(4096, 256, 3000, 10000));

// The transform step by step as defined: load in bit-reversed order scaled by
// 1/N, then every radix-2 stage with each butterfly in double precision and
// every stored value a float.
std::vector<FFTComplex> PlainButterflies(const TFastFT& fft, const int16_t* x) {
  const int32_t n = fft.PointCount;
  const float scale = 1.0f / static_cast<float>(n);
  std::vector<FFTComplex> out(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j)
    out[static_cast<size_t>(j)] = {x[fft.BitReverse[static_cast<size_t>(j)]] * scale, 0.0f};
  for (int32_t s = 1; s <= fft.Bits; ++s) {
    const int32_t half = 1 << (s - 1), span = 2 * half, groups = n / span;
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t i = 0; i < half; ++i) {
        FFTComplex& a = out[static_cast<size_t>(g * span + i)];
        FFTComplex& b = out[static_cast<size_t>(g * span + i + half)];
        const TwiddleFactor& w = fft.Twiddles[static_cast<size_t>(i * groups)];
        const double tr = static_cast<double>(b.re) * w.cosine - static_cast<double>(b.im) * w.sine;
        const double ti = static_cast<double>(b.im) * w.cosine + static_cast<double>(b.re) * w.sine;
        const double ar = a.re, ai = a.im;
        a = {static_cast<float>(ar + tr), static_cast<float>(ai + ti)};
        b = {static_cast<float>(ar - tr), static_cast<float>(ai - ti)};
      }
  }
  return out;
}

// Every shortcut of the fast path (merged first stages, vector lanes, the
// final stage writing the output) must give the same bits as the plain
// butterflies, also for sparse input where tiny rounding residues survive.
TEST(FFTSignals, SameBitsAsPlainButterflies) {
  for (int32_t size : {2, 4, 8, 16, 256, 4096, 8192}) {
    std::vector<std::vector<int16_t>> inputs = {RandomSamples(static_cast<size_t>(size), 11u)};
    std::vector<int16_t> sparse(static_cast<size_t>(size), 0);
    for (size_t i = 0; i < sparse.size(); i += 7)
      sparse[i] = static_cast<int16_t>(i % 2 ? -32768 : 9);
    inputs.push_back(sparse);
    inputs.push_back(std::vector<int16_t>(static_cast<size_t>(size), 32767));
    for (const auto& x : inputs)
      for (bool narrow : {false, true}) {
        TFastFT fft(x.data(), size);
        if (narrow)
          fft.UseNarrowVectors();
        fft.Execute(0);
        const auto plain = PlainButterflies(fft, x.data());
        for (size_t k = 0; k < plain.size(); ++k) {
          ASSERT_EQ(fft.Output[k].re, plain[k].re) << "N " << size << " bin " << k << " " << narrow;
          ASSERT_EQ(fft.Output[k].im, plain[k].im) << "N " << size << " bin " << k << " " << narrow;
        }
      }
  }
}

TEST(FFTSignals, ConstantInputIsAllInBinZero) {
  for (int16_t c : {int16_t{1000}, int16_t{-32768}, int16_t{32767}}) {
    std::vector<int16_t> x(4096, c);
    TFastFT fft(x.data(), 4096);
    fft.Execute(0);
    EXPECT_FLOAT_EQ(fft.Output[0].re, static_cast<float>(c));
    EXPECT_EQ(fft.Output[0].im, 0.0f);
    for (size_t k = 1; k < x.size(); ++k)
      ASSERT_LT(Magnitude(fft.Output[k]), 1e-3) << k;
  }
}

TEST(FFTSignals, BinCentredSineHasHalfAmplitudeAtKAndMirror) {
  const int32_t n = 4096;
  for (int32_t k : {1, 5, 100, 1000, 2047}) {
    const double amplitude = 20000.0;
    std::vector<int16_t> x(n);
    for (int32_t j = 0; j < n; ++j)
      x[static_cast<size_t>(j)] = static_cast<int16_t>(
          std::lround(amplitude * std::sin(2.0 * std::numbers::pi * k * j / n)));
    TFastFT fft(x.data(), n);
    fft.Execute(0);
    // The positive exponent: a sine shows as +i A/2 at bin k, -i A/2 at N - k.
    EXPECT_NEAR(fft.Output[static_cast<size_t>(k)].im, amplitude / 2, 0.05) << k;
    EXPECT_NEAR(fft.Output[static_cast<size_t>(n - k)].im, -amplitude / 2, 0.05) << k;
    EXPECT_NEAR(fft.Output[static_cast<size_t>(k)].re, 0.0, 0.05) << k;
    for (int32_t b = 0; b < n; ++b)
      // Only the 16-bit quantisation of the sine is left elsewhere.
      if (b != k && b != n - k) {
        ASSERT_LT(Magnitude(fft.Output[static_cast<size_t>(b)]), 0.5);
      }
  }
}

TEST(FFTSignals, SwappingHalvesKeepsMagnitudes) {
  const int32_t n = 4096;
  std::vector<int16_t> x = RandomSamples(n, 99u);
  std::vector<int16_t> swapped(n);
  std::rotate_copy(x.begin(), x.begin() + n / 2, x.end(), swapped.begin());

  TFastFT a(x.data(), n), b(swapped.data(), n);
  a.Execute(0);
  b.Execute(0);
  for (size_t k = 0; k < static_cast<size_t>(n); ++k)
    ASSERT_NEAR(Magnitude(a.Output[k]), Magnitude(b.Output[k]), 0.02) << k;
}

TEST(FFTSignals, FullScaleStaysWithinSixteenBitLevels) {
  const int32_t n = 4096;
  std::vector<std::vector<int16_t>> inputs;
  // Square waves at full scale put the most energy a real signal can into a bin.
  for (int32_t period : {2, 4, 16, 64, 4096}) {
    std::vector<int16_t> x(n);
    for (int32_t j = 0; j < n; ++j)
      x[static_cast<size_t>(j)] = (j % period) < period / 2 ? int16_t{32767} : int16_t{-32768};
    inputs.push_back(x);
  }
  std::vector<int16_t> extremes = RandomSamples(n, 7u);
  for (auto& s : extremes)
    s = s < 0 ? int16_t{-32768} : int16_t{32767};
  inputs.push_back(extremes);

  for (const auto& x : inputs) {
    TFastFT fft(x.data(), n);
    fft.Execute(0);
    for (int32_t k = 0; k < n; ++k) {
      const double m = Magnitude(fft.Output[static_cast<size_t>(k)]);
      ASSERT_LE(m, 32768.0) << k;
      if (k > 0 && k < n / 2) {
        ASSERT_LT(m, 32767.5) << k;
      }
    }
  }
}

TEST(FFTSignals, AbsentSamplesLeaveOutputAlone) {
  std::vector<int16_t> x(256, 500);
  TFastFT fft(x.data(), 256);
  fft.Execute(0);
  const auto before = fft.Output;
  fft.Samples = nullptr;
  fft.Execute(0);
  EXPECT_FALSE(fft.LoadInput(0));
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(fft.Output[k].re, before[k].re);
    EXPECT_EQ(fft.Output[k].im, before[k].im);
  }
}

TEST(FFTSignals, RepeatedExecuteGivesTheSameResult) {
  std::vector<int16_t> x = RandomSamples(4096, 5u);
  TFastFT fft(x.data(), 4096);
  fft.Execute(0);
  const auto first = fft.Output;
  fft.Execute(0);
  for (size_t k = 0; k < first.size(); ++k) {
    ASSERT_EQ(fft.Output[k].re, first[k].re);
    ASSERT_EQ(fft.Output[k].im, first[k].im);
  }
}

}  // namespace
}  // namespace zorvane

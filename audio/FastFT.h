// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A radix-2 fast Fourier transform over a window of signed 16-bit samples read
// from a buffer owned by someone else.
//
// Output[k] = (1/N) * sum over n of x[n] * e^(+2*pi*i*n*k/N), x[n] =
// Samples[offset + n]: the positive exponent makes it the conjugate of the
// usual forward transform for real input, with the same magnitudes. No window
// function is applied.
//
// Not thread safe. The caller that shares Samples with another thread guards
// the input pass: LoadInput under its lock, then Transform without it.

#include <cstdint>
#include <vector>

namespace zorvane {

struct FFTComplex {
  float re;
  float im;
};
static_assert(sizeof(FFTComplex) == 8);

struct TwiddleFactor {
  float cosine;
  float sine;
};

class TFastFT {
 public:
  static constexpr int32_t kMaxBits = 13;

  // Builds the tables for the power of two nearest to `size` in the
  // logarithmic sense (3000 -> 4096), at most 8192 points. Sizes below 2 get
  // the smallest transform, 2 points. `samples` may be null.
  TFastFT(const int16_t* samples, int32_t size);

  TFastFT(const TFastFT&) = delete;
  TFastFT& operator=(const TFastFT&) = delete;

  // Transforms Samples[offset] .. Samples[offset + N - 1] into Output; does
  // nothing while Samples is null. The caller keeps those samples in range.
  // Allocates nothing.
  void Execute(int32_t offset);

  // The two halves of Execute. LoadInput reads the samples (in bit-reversed
  // order, scaled by 1/N) and returns false, reading nothing, while Samples is
  // null; Transform then runs the butterflies and writes Output.
  bool LoadInput(int32_t offset);
  void Transform();

  // The butterflies run in the widest vector lanes the processor has; this
  // selects the two-lane form every x86-64 processor runs, so both give the
  // same bits in tests on any machine.
  void UseNarrowVectors();

  std::vector<int32_t> BitReverse;      // N entries
  std::vector<TwiddleFactor> Twiddles;  // N / 2 entries: (cos, sin)(2 pi i / N)
  int32_t PointCount = 0;               // N
  int32_t Bits = 0;                     // log2 N
  const int16_t* Samples = nullptr;     // not owned
  std::vector<FFTComplex> Output;       // N bins, natural order

 private:
  // Working copy in split real / imaginary form, so the butterflies run over
  // contiguous arrays; and the twiddles of each stage laid out contiguously
  // (stage with half-size h starts at index h - 1): the same 32-bit values as
  // Twiddles, held widened so the butterflies need not convert them.
  std::vector<float> workRe_;
  std::vector<float> workIm_;
  std::vector<double> stageCos_;
  std::vector<double> stageSin_;
  // The butterfly stages of half-size 4 and more, for the widest vectors this
  // processor runs; the last one writes Output.
  void (*runStages_)(float*, float*, const double*, const double*, int32_t, FFTComplex*) = nullptr;
};

}  // namespace zorvane

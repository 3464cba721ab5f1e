// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/FastFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/Rounding.h"

namespace zorvane {

namespace {

int32_t BitsFor(int32_t size) {
  if (size < 2)
    return 1;
  const int32_t bits = RoundHalfEven(std::log(static_cast<double>(size)) / std::log(2.0));
  return std::clamp(bits, 1, TFastFT::kMaxBits);
}

int32_t ReverseBits(int32_t value, int32_t bits) {
  int32_t result = 0;
  for (int32_t b = 0; b < bits; ++b) {
    result = (result << 1) | (value & 1);
    value >>= 1;
  }
  return result;
}

typedef float Float2 __attribute__((vector_size(8)));
typedef double Double2 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef int16_t Short4 __attribute__((vector_size(8)));

// One butterfly: t = b * w; a' = a + t; b' = a - t. Products and sums are held
// in double precision and only the four results are stored as 32-bit floats.
// Products of two floats are exact in double, so the result is the same
// whether or not the compiler fuses a multiply with an add.
// Complex values of `lanes` consecutive points, held in double precision.
template <class D>
struct Lanes {
  D re, im;
};

template <class F, class D>
__attribute__((always_inline)) inline Lanes<D> Load(const float* re, const float* im) {
  F r, i;
  std::memcpy(&r, re, sizeof r);
  std::memcpy(&i, im, sizeof i);
  return {__builtin_convertvector(r, D), __builtin_convertvector(i, D)};
}

template <class F, class D>
__attribute__((always_inline)) inline void Store(const Lanes<D>& v, float* re, float* im) {
  const F r = __builtin_convertvector(v.re, F), i = __builtin_convertvector(v.im, F);
  std::memcpy(re, &r, sizeof r);
  std::memcpy(im, &i, sizeof i);
}

// The final stage writes straight into the interleaved output.
template <class F, class D>
__attribute__((always_inline)) inline void StoreOutput(const Lanes<D>& v, FFTComplex* out) {
  constexpr int lanes = sizeof(F) / sizeof(float);
  const F r = __builtin_convertvector(v.re, F), i = __builtin_convertvector(v.im, F);
  for (int l = 0; l < lanes; ++l)
    out[l] = {r[l], i[l]};
}

// One butterfly per lane: t = b * w; a' = a + t; b' = a - t, in double
// precision. Products of two floats are exact in double, so the result is the
// same whether or not the compiler fuses a multiply with an add.
template <class F, class D>
__attribute__((always_inline)) inline void Butterfly(Lanes<D>& a, Lanes<D>& b, const double* wc,
                                                     const double* ws) {
  D c, s;
  std::memcpy(&c, wc, sizeof c);
  std::memcpy(&s, ws, sizeof s);
  const D tr = b.re * c - b.im * s;
  const D ti = b.im * c + b.re * s;
  b = {a.re - tr, a.im - ti};
  a = {a.re + tr, a.im + ti};
}

// One stage of half-size `half` over the split arrays; the final one fills
// `output` instead.
template <class F, class D, bool final>
__attribute__((always_inline)) inline void Radix2Stage(float* re, float* im, const double* cosines,
                                                       const double* sines, int32_t n, int32_t half,
                                                       FFTComplex* output) {
  constexpr int32_t lanes = sizeof(F) / sizeof(float);
  const double* wc = cosines + half - 1;
  const double* ws = sines + half - 1;
  for (int32_t g = 0; g < n; g += 2 * half)
    for (int32_t i = 0; i < half; i += lanes) {
      const int32_t p = g + i, q = p + half;
      Lanes<D> a = Load<F, D>(re + p, im + p), b = Load<F, D>(re + q, im + q);
      Butterfly<F, D>(a, b, wc + i, ws + i);
      if constexpr (final) {
        StoreOutput<F, D>(a, output + p);
        StoreOutput<F, D>(b, output + q);
      } else {
        Store<F, D>(a, re + p, im + p);
        Store<F, D>(b, re + q, im + q);
      }
    }
}

// The stages of half-size 4 and more (n >= 8); the last fills `output`.
template <class F, class D>
__attribute__((always_inline)) inline void Stages(float* re, float* im, const double* cosines,
                                                  const double* sines, int32_t n,
                                                  FFTComplex* output) {
  for (int32_t half = 4; half < n / 2; half *= 2)
    Radix2Stage<F, D, false>(re, im, cosines, sines, n, half, nullptr);
  Radix2Stage<F, D, true>(re, im, cosines, sines, n, n / 2, output);
}

void RunStagesBaseline(float* re, float* im, const double* cosines, const double* sines, int32_t n,
                       FFTComplex* output) {
  Stages<Float2, Double2>(re, im, cosines, sines, n, output);
}

__attribute__((target("avx2,fma"))) void RunStagesAvx2(float* re, float* im, const double* cosines,
                                                       const double* sines, int32_t n,
                                                       FFTComplex* output) {
  Stages<Float4, Double4>(re, im, cosines, sines, n, output);
}

}  // namespace

TFastFT::TFastFT(const int16_t* samples, int32_t size) : Samples(samples) {
  Bits = BitsFor(size);
  PointCount = 1 << Bits;
  const auto n = static_cast<size_t>(PointCount);

  BitReverse.resize(n);
  Twiddles.resize(n / 2);
  Output.assign(n, FFTComplex{0.0f, 0.0f});
  workRe_.resize(n);
  workIm_.resize(n);
  stageCos_.resize(n);
  stageSin_.resize(n);

  for (int32_t i = 0; i < PointCount / 2; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / PointCount;
    Twiddles[static_cast<size_t>(i)] = {static_cast<float>(std::cos(angle)),
                                        static_cast<float>(std::sin(angle))};
  }
  for (int32_t j = 0; j < PointCount; ++j)
    BitReverse[static_cast<size_t>(j)] = ReverseBits(j, Bits);

  // The stage of half-size h uses Twiddles[i * N / (2h)] for i < h.
  for (int32_t half = 1; half < PointCount; half *= 2) {
    const int32_t groups = PointCount / (2 * half);
    for (int32_t i = 0; i < half; ++i) {
      const TwiddleFactor& w = Twiddles[static_cast<size_t>(i * groups)];
      stageCos_[static_cast<size_t>(half - 1 + i)] = w.cosine;
      stageSin_[static_cast<size_t>(half - 1 + i)] = w.sine;
    }
  }

  runStages_ = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? RunStagesAvx2
                                                                               : RunStagesBaseline;
}

void TFastFT::UseNarrowVectors() {
  runStages_ = RunStagesBaseline;
}

void TFastFT::Execute(int32_t offset) {
  if (LoadInput(offset))
    Transform();
}

bool TFastFT::LoadInput(int32_t offset) {
  if (Samples == nullptr)
    return false;
  const float scale = 1.0f / static_cast<float>(PointCount);
  const int16_t* x = Samples + offset;
  const int32_t* reverse = BitReverse.data();
  float* re = workRe_.data();
  float* im = workIm_.data();

  if (PointCount == 2) {
    const float a = x[reverse[0]] * scale, b = x[reverse[1]] * scale;
    re[0] = static_cast<float>(static_cast<double>(a) + b);
    re[1] = static_cast<float>(static_cast<double>(a) - b);
    im[0] = im[1] = 0.0f;
    return true;
  }

  // Load in bit-reversed order, scaled, real only, and run the first two
  // stages on the way, four points at a time. Their results are exact in
  // integers: sums of up to four 16-bit samples fit a float's 24 bits, and the
  // scale is a power of two. The first stage's twiddle is (1, 0). The second
  // stage's are (1, 0) and the quarter turn (c, 1), whose cosine c is only the
  // rounding residue of pi / 2 (about 6e-17): b * c then vanishes in the sum
  // with any non-zero a (it lies far below half a float step), and only
  // survives where a is zero. This gives exactly what the butterflies give.
  //
  // Group g of four takes x[m], x[m + N/2], x[m + N/4], x[m + 3N/4] with
  // m = BitReverse[g] < N/4, and g = BitReverse[m]; so walking m in natural
  // order reads four contiguous streams, four groups at a time.
  const double quarterCos = stageCos_[2];
  const int32_t quarter = PointCount / 4;
  const auto store = [&](int32_t g, float r0, float r1, float r2, float r3, float b1Scaled) {
    re[g] = r0;
    re[g + 1] = r1;
    re[g + 2] = r2;
    re[g + 3] = r3;
    im[g] = 0.0f;
    im[g + 1] = b1Scaled;
    im[g + 2] = 0.0f;
    im[g + 3] = -b1Scaled;
  };
  int32_t m = 0;
  for (; m + 4 <= quarter; m += 4) {
    Short4 s0, s1, s2, s3;
    std::memcpy(&s0, x + m, sizeof s0);
    std::memcpy(&s1, x + m + 2 * quarter, sizeof s1);
    std::memcpy(&s2, x + m + quarter, sizeof s2);
    std::memcpy(&s3, x + m + 3 * quarter, sizeof s3);
    const Int4 x0 = __builtin_convertvector(s0, Int4), x1 = __builtin_convertvector(s1, Int4);
    const Int4 x2 = __builtin_convertvector(s2, Int4), x3 = __builtin_convertvector(s3, Int4);
    const Int4 a0 = x0 + x1, a1 = x0 - x1, b0 = x2 + x3, b1 = x2 - x3;
    const Float4 r0 = __builtin_convertvector(a0 + b0, Float4) * scale;
    const Float4 r2 = __builtin_convertvector(a0 - b0, Float4) * scale;
    const Float4 a1Scaled = __builtin_convertvector(a1, Float4) * scale;
    const Float4 b1Scaled = __builtin_convertvector(b1, Float4) * scale;
    const Double4 residue = __builtin_convertvector(b1Scaled, Double4) * quarterCos;
    const Int4 survives = a1 == 0;
    const Float4 r1 = survives ? __builtin_convertvector(residue, Float4) : a1Scaled;
    const Float4 r3 = survives ? __builtin_convertvector(-residue, Float4) : a1Scaled;
    // Transpose: lane l's four results are the four points of group
    // BitReverse[m + l], stored together.
    const Float4 lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Float4 lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Float4 hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Float4 hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    const Float4 zero{}, minusB1 = -b1Scaled;
    const Float4 loB = __builtin_shufflevector(zero, b1Scaled, 0, 4, 1, 5);
    const Float4 loMinusB = __builtin_shufflevector(zero, minusB1, 0, 4, 1, 5);
    const Float4 hiB = __builtin_shufflevector(zero, b1Scaled, 2, 6, 3, 7);
    const Float4 hiMinusB = __builtin_shufflevector(zero, minusB1, 2, 6, 3, 7);
    const Float4 rows[4] = {__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5),
                            __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
                            __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5),
                            __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
    const Float4 imaginary[4] = {__builtin_shufflevector(loB, loMinusB, 0, 1, 4, 5),
                                 __builtin_shufflevector(loB, loMinusB, 2, 3, 6, 7),
                                 __builtin_shufflevector(hiB, hiMinusB, 0, 1, 4, 5),
                                 __builtin_shufflevector(hiB, hiMinusB, 2, 3, 6, 7)};
    for (int l = 0; l < 4; ++l) {
      const int32_t g = reverse[m + l];
      std::memcpy(re + g, &rows[l], sizeof rows[l]);
      std::memcpy(im + g, &imaginary[l], sizeof imaginary[l]);
    }
  }
  for (; m < quarter; ++m) {
    const int32_t x0 = x[m], x1 = x[m + 2 * quarter], x2 = x[m + quarter], x3 = x[m + 3 * quarter];
    const int32_t a0 = x0 + x1, a1 = x0 - x1, b0 = x2 + x3, b1 = x2 - x3;
    const float b1Scaled = static_cast<float>(b1) * scale;
    const double residue = static_cast<double>(b1Scaled) * quarterCos;
    const float r1 = a1 != 0 ? static_cast<float>(a1) * scale : static_cast<float>(residue);
    const float r3 = a1 != 0 ? static_cast<float>(a1) * scale : static_cast<float>(-residue);
    store(reverse[m], static_cast<float>(a0 + b0) * scale, r1, static_cast<float>(a0 - b0) * scale,
          r3, b1Scaled);
  }
  return true;
}

void TFastFT::Transform() {
  float* re = workRe_.data();
  float* im = workIm_.data();
  if (PointCount >= 8) {
    runStages_(re, im, stageCos_.data(), stageSin_.data(), PointCount, Output.data());
    return;
  }
  // Two or four points: the load did every stage.
  for (int32_t k = 0; k < PointCount; ++k)
    Output[static_cast<size_t>(k)] = {re[k], im[k]};
}

}  // namespace zorvane

#include "audio/FastFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/Rounding.h"

namespace zorvane {

namespace {

int32_t BitsFor(int32_t size) {
  if (size < 2) return 1;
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

// One butterfly: t = b * w; a' = a + t; b' = a - t. Products and sums are held
// in double precision and only the four results are stored as 32-bit floats.
// Products of two floats are exact in double, so the result is the same
// whether or not the compiler fuses a multiply with an add.
template <class F, class D>
__attribute__((always_inline)) inline void Butterfly(float* ar, float* ai, float* br, float* bi,
                                                     const double* wc, const double* ws) {
  F xr, xi, yr, yi;
  D c, s;
  std::memcpy(&c, wc, sizeof c);
  std::memcpy(&s, ws, sizeof s);
  std::memcpy(&xr, br, sizeof xr);
  std::memcpy(&xi, bi, sizeof xi);
  std::memcpy(&yr, ar, sizeof yr);
  std::memcpy(&yi, ai, sizeof yi);
  const D dxr = __builtin_convertvector(xr, D), dxi = __builtin_convertvector(xi, D);
  const D dyr = __builtin_convertvector(yr, D), dyi = __builtin_convertvector(yi, D);
  const D tr = dxr * c - dxi * s;
  const D ti = dxi * c + dxr * s;
  const F outAr = __builtin_convertvector(dyr + tr, F), outAi = __builtin_convertvector(dyi + ti, F);
  const F outBr = __builtin_convertvector(dyr - tr, F), outBi = __builtin_convertvector(dyi - ti, F);
  std::memcpy(ar, &outAr, sizeof outAr);
  std::memcpy(ai, &outAi, sizeof outAi);
  std::memcpy(br, &outBr, sizeof outBr);
  std::memcpy(bi, &outBi, sizeof outBi);
}

// One stage over the split arrays, as many butterflies at a time as F has
// lanes; half must be a multiple of that.
template <class F, class D>
__attribute__((always_inline)) inline void StageLanes(float* re, float* im, const double* wc,
                                                      const double* ws, int32_t n, int32_t half) {
  constexpr int32_t lanes = sizeof(F) / sizeof(float);
  for (int32_t g = 0; g < n; g += 2 * half) {
    float* ar = re + g;
    float* ai = im + g;
    for (int32_t i = 0; i < half; i += lanes)
      Butterfly<F, D>(ar + i, ai + i, ar + half + i, ai + half + i, wc + i, ws + i);
  }
}

void RunStageBaseline(float* re, float* im, const double* wc, const double* ws, int32_t n,
                      int32_t half) {
  StageLanes<Float2, Double2>(re, im, wc, ws, n, half);
}

__attribute__((target("avx2,fma"))) void RunStageAvx2(float* re, float* im, const double* wc,
                                                      const double* ws, int32_t n, int32_t half) {
  StageLanes<Float4, Double4>(re, im, wc, ws, n, half);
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

  runStage_ = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? RunStageAvx2
                                                                              : RunStageBaseline;
}

void TFastFT::Execute(int32_t offset) {
  if (LoadInput(offset)) Transform();
}

bool TFastFT::LoadInput(int32_t offset) {
  if (Samples == nullptr) return false;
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
  // stages on the way, four points at a time. The first stage's twiddle is
  // exactly (1, 0), so its butterflies are sums and differences of real values
  // with zero imaginary parts; the second stage is written out in full.
  const double c0 = stageCos_[1], s0 = stageSin_[1];
  const double c1 = stageCos_[2], s1 = stageSin_[2];
  for (int32_t g = 0; g < PointCount; g += 4) {
    const double p0 = x[reverse[g]] * scale, p1 = x[reverse[g + 1]] * scale;
    const double p2 = x[reverse[g + 2]] * scale, p3 = x[reverse[g + 3]] * scale;
    // Stage 1, stored as 32-bit values.
    const double ar0 = static_cast<float>(p0 + p1), ar1 = static_cast<float>(p0 - p1);
    const double br0 = static_cast<float>(p2 + p3), br1 = static_cast<float>(p2 - p3);
    // Stage 2: (a0, b0) with twiddle 0 and (a1, b1) with twiddle 1; the
    // imaginary parts coming in are zero.
    const double tr0 = br0 * c0, ti0 = br0 * s0;
    const double tr1 = br1 * c1, ti1 = br1 * s1;
    re[g] = static_cast<float>(ar0 + tr0);
    im[g] = static_cast<float>(ti0);
    re[g + 2] = static_cast<float>(ar0 - tr0);
    im[g + 2] = static_cast<float>(-ti0);
    re[g + 1] = static_cast<float>(ar1 + tr1);
    im[g + 1] = static_cast<float>(ti1);
    re[g + 3] = static_cast<float>(ar1 - tr1);
    im[g + 3] = static_cast<float>(-ti1);
  }
  return true;
}

void TFastFT::Transform() {
  float* re = workRe_.data();
  float* im = workIm_.data();
  const int32_t n = PointCount;

  for (int32_t half = 4; half < n; half *= 2)
    runStage_(re, im, stageCos_.data() + half - 1, stageSin_.data() + half - 1, n, half);

  for (int32_t k = 0; k < n; ++k) Output[static_cast<size_t>(k)] = {re[k], im[k]};
}

}  // namespace zorvane

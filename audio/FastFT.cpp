#include "audio/FastFT.h"

#include <algorithm>
#include <cmath>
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

// One stage of butterflies. Each butterfly holds its products and sums in
// double precision and stores 32-bit floats; products of two floats are exact
// in double, so the result does not depend on whether the compiler fuses the
// multiply and add.
__attribute__((target_clones("avx2", "default"))) void RunStage(float* __restrict re,
                                                                float* __restrict im,
                                                                const float* __restrict wc,
                                                                const float* __restrict ws,
                                                                int32_t n, int32_t half) {
  const int32_t span = 2 * half;
  for (int32_t g = 0; g < n; g += span) {
    float* ar = re + g;
    float* ai = im + g;
    float* br = ar + half;
    float* bi = ai + half;
    for (int32_t i = 0; i < half; ++i) {
      const double c = wc[i];
      const double s = ws[i];
      const double xr = br[i];
      const double xi = bi[i];
      const double tr = xr * c - xi * s;
      const double ti = xi * c + xr * s;
      const double yr = ar[i];
      const double yi = ai[i];
      ar[i] = static_cast<float>(yr + tr);
      ai[i] = static_cast<float>(yi + ti);
      br[i] = static_cast<float>(yr - tr);
      bi[i] = static_cast<float>(yi - ti);
    }
  }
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
  for (int32_t j = 0; j < PointCount; ++j) BitReverse[static_cast<size_t>(j)] = ReverseBits(j, Bits);

  // Stage s uses Twiddles[i * groups] for i < half, groups = N / (2 * half).
  for (int32_t half = 1; half < PointCount; half *= 2) {
    const int32_t groups = PointCount / (2 * half);
    for (int32_t i = 0; i < half; ++i) {
      const TwiddleFactor& w = Twiddles[static_cast<size_t>(i * groups)];
      stageCos_[static_cast<size_t>(half - 1 + i)] = w.cosine;
      stageSin_[static_cast<size_t>(half - 1 + i)] = w.sine;
    }
  }
}

void TFastFT::Execute(int32_t offset) {
  if (LoadInput(offset)) Transform();
}

bool TFastFT::LoadInput(int32_t offset) {
  if (Samples == nullptr) return false;
  const float scale = 1.0f / static_cast<float>(PointCount);
  const int16_t* x = Samples + offset;
  float* re = workRe_.data();
  for (int32_t j = 0; j < PointCount; ++j) re[j] = x[BitReverse[static_cast<size_t>(j)]] * scale;
  std::fill(workIm_.begin(), workIm_.end(), 0.0f);
  return true;
}

void TFastFT::Transform() {
  float* re = workRe_.data();
  float* im = workIm_.data();

  // The first stage's twiddle is exactly (1, 0), so its butterflies are a
  // plain sum and difference of real values.
  for (int32_t g = 0; g < PointCount; g += 2) {
    const double a = re[g];
    const double b = re[g + 1];
    re[g] = static_cast<float>(a + b);
    re[g + 1] = static_cast<float>(a - b);
  }
  for (int32_t half = 2; half < PointCount; half *= 2)
    RunStage(re, im, stageCos_.data() + half - 1, stageSin_.data() + half - 1, PointCount, half);

  for (size_t k = 0; k < Output.size(); ++k) Output[k] = {re[k], im[k]};
}

}  // namespace zorvane

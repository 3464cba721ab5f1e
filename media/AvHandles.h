// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FFmpeg's objects held by unique_ptr, each freed by its own free function,
// so a constructor that fails half-way frees what it had made. Any thread.

#include <memory>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;
struct SwsContext;

namespace zorvane {

struct AvFree {
  void operator()(AVAudioFifo* fifo) const;
  void operator()(AVCodecContext* codec) const;
  void operator()(AVFrame* frame) const;
  void operator()(SwrContext* resampler) const;
  void operator()(SwsContext* scaler) const;
};

template <typename T>
using AvPtr = std::unique_ptr<T, AvFree>;

}  // namespace zorvane

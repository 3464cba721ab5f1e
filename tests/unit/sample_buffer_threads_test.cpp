// SPDX-License-Identifier: GPL-3.0-or-later
// The capture thread delivering blocks while the GUI thread makes rows: the
// transform must always see two whole, consecutive blocks. Run under
// ThreadSanitizer by scripts/test.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/SpectrumState.h"

namespace zorvane {
namespace {

class Capturing : public SpectrumState {
 protected:
  bool RecorderExists() const override { return true; }
};

TEST(SampleBufferThreads, TransformSeesTwoWholeConsecutiveBlocks) {
  Capturing state;
  state.StartBin = 1;
  state.ShowBanner = true;
  state.SetGridSize(24, 24);

  // Block k holds the constant k, so bin 0 of the transform is the mean of
  // blocks k and k - 1: exactly k - 0.5. A torn copy gives anything else.
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    std::vector<int16_t> block(2048);
    uint32_t total = 0;
    for (int16_t k = 1; !stop.load(); k = static_cast<int16_t>(k % 30000 + 1)) {
      std::fill(block.begin(), block.end(), k);
      total += 4096;
      state.BlockArrived(block.data(), total);
    }
  });

  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    state.FrameDrawn = true;
    state.DataReady();
    const double twiceMean = 2.0 * state.SpectrumFFT->Output[0].re;
    if (twiceMean == 0.0)
      continue;  // nothing copied yet
    const double odd = twiceMean + 1.0;
    // Either k + (k - 1), or the wrap from 30000 back to 1.
    const bool consecutive = std::abs(odd / 2.0 - std::round(odd / 2.0)) < 1e-3;
    const bool wrapped = std::abs(twiceMean - 30001.0) < 1e-2;
    ASSERT_TRUE(consecutive || wrapped) << "mean " << twiceMean / 2.0;
    ++checked;
  }
  stop = true;
  capture.join();
  EXPECT_GT(checked, 0);
  EXPECT_FALSE(state.ShowBanner);  // past 882000 bytes
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's capture steps over the scripted sound source: start,
// stop, the open failure and recorder errors with their boxes, sound into the
// grid, and the grid-size change while blocks keep arriving.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "audio/SpectrumCapture.h"
#include "platform/wavein/ScriptedWaveIn.h"
#include "tests/support/CaptureWindow.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using test::RunFor;
using test::RunUntil;
using Op = WaveInScript::Op;

using Window = test::CaptureWindow;

class SpectrumCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWaveInSource(script->Factory()); }
  void TearDown() override { SetWaveInSource(nullptr); }

  // One block of a sine on the centre of FFT bin `bin` (whole cycles in 4096).
  static std::vector<int16_t> ToneBlock(int bin, int32_t firstSample) {
    std::vector<int16_t> block(2048);
    for (int32_t j = 0; j < 2048; ++j)
      block[static_cast<size_t>(j)] = static_cast<int16_t>(std::lround(
          8000.0 * std::sin(2.0 * std::numbers::pi * bin * (firstSample + j) / 4096.0)));
    return block;
  }

  std::shared_ptr<WaveInScript> script = std::make_shared<WaveInScript>();
};

TEST_F(SpectrumCaptureTest, StartCaptureOpensTheMainWindowsRecorder) {
  Window window;
  window.Frozen = true;
  window.SpectrumHistory[5] = 77;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  EXPECT_TRUE(window.Recorder->IsOpen());
  EXPECT_FALSE(window.Frozen);
  EXPECT_EQ(window.freezeUnchecks, 1);
  EXPECT_EQ(window.SpectrumHistory[5], 0);
  EXPECT_FALSE(window.pollTimer);
  EXPECT_EQ(window.Recorder->CurrentFormatCode(), WAVE_FORMAT_4M16);
  EXPECT_EQ(window.Recorder->BufferBytes(), 4096u);
  EXPECT_EQ(window.Recorder->QueuedBufferCount(), 5);
  EXPECT_EQ(window.Recorder->DeviceId, WAVE_MAPPER);

  TWaveRec* running = window.Recorder;
  window.StartCapture();  // one recorder at a time
  EXPECT_EQ(window.Recorder, running);
  EXPECT_EQ(script->Calls(Op::Open), 1);

  window.TlStartClick();  // stops
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_TRUE(window.pollTimer);
  EXPECT_FALSE(script->IsOpen());
  window.TlStartClick();  // starts again
  EXPECT_NE(window.Recorder, nullptr);
  window.StopCapture();
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(SpectrumCaptureTest, OpenFailureShowsOneBoxAndLeavesNoRecorder) {
  script->Refuse(Op::Open, 1);
  Window window;
  window.StartCapture();
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_TRUE(window.pollTimer);
  EXPECT_EQ(window.boxes, std::vector<std::string>{"Zorvane: Nelze otevřít vstupní zařízení"});
  RunFor(50ms);  // the unhandled open-failed messages change nothing
  EXPECT_EQ(window.boxes.size(), 1u);
}

TEST_F(SpectrumCaptureTest, ToneReachesTheNewestRowAtItsBin) {
  Window window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  constexpr int kBin = 12;  // band 10 with StartBin 2
  // Each data message makes a row once a frame has been presented.
  window.FrameDrawn = false;
  for (int32_t block = 0; block < 3; ++block) {
    const auto samples = ToneBlock(kBin, block * 2048);
    script->Write(samples.data(), 4096);
  }
  RunUntil([&] { return window.Recorder->BytesTotal == 3u * 4096; });
  RunFor(30ms);
  EXPECT_EQ(window.Level(kBin - window.StartBin, 0), 0);  // no frame presented yet: no row
  window.FrameDrawn = true;
  script->Write(ToneBlock(kBin, 3 * 2048).data(), 4096);
  ASSERT_TRUE(RunUntil([&] { return !window.FrameDrawn; }));

  int peak = 0;
  for (int band = 0; band < 24; ++band)
    if (window.Level(band, 0) > window.Level(peak, 0))
      peak = band;
  EXPECT_EQ(peak, kBin - window.StartBin);
  // A sine of amplitude A on a bin centre gives |X| = A / 2 with the 1/N scale.
  EXPECT_NEAR(window.Level(peak, 0), 4000, 2);
  EXPECT_EQ(window.Level(peak, 1), 0);
  window.StopCapture();
}

TEST_F(SpectrumCaptureTest, RecorderErrorClosesAndShowsTheCode) {
  Window window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  script->Fail(MMSYSERR_NODRIVER);
  ASSERT_TRUE(RunUntil([&] { return !window.boxes.empty(); }));
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_TRUE(window.pollTimer);
  EXPECT_FALSE(script->IsOpen());
  EXPECT_EQ(window.boxes, std::vector<std::string>{"Error: Error-RecordObject: 20"});

  // A later error without a recorder only shows its box.
  window.RecorderError(7);
  EXPECT_EQ(window.boxes.back(), "Error: Error-RecordObject: 7");
  EXPECT_EQ(window.Recorder, nullptr);
}

// The start / stop switch and the pause of a display re-initialisation hand
// back the buffer being filled, often 2 bytes past a multiple of 4: fifty of
// each in a row show no box and leave capture running. A buffer refused on its
// way back while stopping is not reported either: the window is detached
// before the recorder closes.
TEST_F(SpectrumCaptureTest, StopsAndPausesShowNoBox) {
  Window window;
  for (int round = 0; round < 50; ++round) {
    window.TlStartClick();  // starts
    ASSERT_NE(window.Recorder, nullptr);
    script->WriteConstant(3, 4096 + 1002);
    window.Recorder->SetPaused(true);
    window.Recorder->SetPaused(false);
    script->WriteConstant(3, 4096 + 2);
    window.TlStartClick();  // stops
    ASSERT_EQ(window.Recorder, nullptr);
  }
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  script->Refuse(Op::Unprepare, script->Calls(Op::Unprepare) + 1, 5);
  window.StopCapture();
  RunFor(50ms);
  EXPECT_TRUE(window.boxes.empty()) << window.boxes.front();
}

TEST_F(SpectrumCaptureTest, DestroyingTheWindowClosesItsRecorder) {
  {
    Window window;
    window.StartCapture();
    ASSERT_TRUE(script->IsOpen());
    script->WriteConstant(1, 6000);
  }
  EXPECT_FALSE(script->IsOpen());
}

// Blocks keep arriving on the capture thread while the grid size changes
// detaches and re-attaches the data event and clears the sample buffer; rows
// keep coming after every change. Run under ThreadSanitizer by scripts/test.
TEST_F(SpectrumCaptureTest, GridSizeChangesWhileBlocksArrive) {
  Window window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  std::atomic<bool> stop{false};
  std::thread source([&] {
    std::vector<int16_t> block(2048, 1000);
    while (!stop) {
      script->Write(block.data(), 4096);
      std::this_thread::sleep_for(1ms);
    }
  });
  const int sizes[] = {16, 24, 32, 64};
  for (int round = 0; round < 40; ++round) {
    const int n = sizes[round % 4];
    window.SetGridSize(n, n);
    EXPECT_EQ(window.GridBands, n);
    window.FrameDrawn = true;
    EXPECT_TRUE(RunUntil([&] { return !window.FrameDrawn; }, 2s));
  }
  stop = true;
  source.join();
  RunFor(20ms);
  window.StopCapture();
  EXPECT_TRUE(window.boxes.empty());
}

}  // namespace
}  // namespace zorvane

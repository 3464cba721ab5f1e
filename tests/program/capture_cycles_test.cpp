// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in-process on a virtual X server against a private
// PulseAudio daemon playing a tone: fifty full-screen round trips (Alt+Enter
// and the renderer state window's button) and fifty stops and starts from the
// menu in a row. After each no box has shown, the server lists exactly one
// recording stream (the recorder's; a pause only corks it) and new rows of
// the tone keep arriving in the grid.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "app/Spec_f.h"
#include "scene/Stav3D_f.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using test::RunUntil;

constexpr int kRounds = 50;
constexpr int kToneBin = 20;  // band 18 of the 24 with StartBin 2
constexpr double kToneHz = kToneBin * 44100.0 / 4096.0;
constexpr int16_t kToneLevel = 1000;  // the tone gives about 4000, silence a few

class CaptureCyclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    SetWaveInSource(nullptr);  // the server's default input: the sink's monitor
    daemon.Play(test::Sine(kToneHz, 8000.0, 300.0));
    window = std::make_unique<TSpecF>(QStringList{QStringLiteral("zorvane")});
    window->DXTimer.SetEnabled(false);  // frames on demand
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(RunUntil([&] { return window->DXDraw->CanDraw(); }));
  }
  void TearDown() override { window.reset(); }

  // The recording streams the server lists.
  int RecordingStreams() {
    std::istringstream lines(daemon.Pactl("list short source-outputs"));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.empty() ? 0 : 1;
    return count;
  }

  // Draws frames until the tone's band shows in a row made after this call.
  bool NewRowsArrive() {
    int16_t& newest =
        window->SpectrumHistory[static_cast<size_t>((kToneBin - window->StartBin) * 64)];
    newest = 0;  // only a new row can bring it back
    return RunUntil(
        [&] {
          window->Loop().DXTimerTimer(1);
          return newest > kToneLevel;
        },
        3s);
  }

  // After a switch or a restart: capture running, nothing shown, one stream,
  // rows arriving.
  void ExpectCaptureRuns(const char* what, int round) {
    SCOPED_TRACE(testing::Message() << what << " " << round);
    ASSERT_TRUE(RunUntil([&] { return window->DXDraw->CanDraw(); }));
    ASSERT_NE(window->Recorder, nullptr);
    EXPECT_TRUE(NewRowsArrive());
    int streams = 0;
    EXPECT_TRUE(RunUntil(
        [&] {
          streams = RecordingStreams();
          return streams == 1;
        },
        3s))
        << streams << " recording streams";
    for (const test::ShownBox& box : boxes.boxes)
      ADD_FAILURE() << "box: " << box.text.toStdString();
    ASSERT_TRUE(boxes.boxes.empty());
  }

  test::PulseDaemon daemon;
  test::BoxCatcher boxes;
  std::unique_ptr<TSpecF> window;
};

TEST_F(CaptureCyclesTest, FiftyFullScreenRoundTripsKeepTheRecorderCapturing) {
  TSpecF& w = *window;
  ExpectCaptureRuns("start", 0);
  TWaveRec* recorder = w.Recorder;
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
    const bool byKey = round % 2 == 0;
    for (const bool full : {true, false}) {
      if (byKey)
        QTest::keyPress(w.windowHandle(), Qt::Key_Return, Qt::AltModifier);
      else
        w.Stav3DF->TlFullSc->click();
      ASSERT_EQ(w.DXDraw->FullScreen(), full);
      ExpectCaptureRuns(full ? "full screen" : "window", round);
      ASSERT_EQ(w.Recorder, recorder) << "the same recorder throughout";
    }
  }
}

TEST_F(CaptureCyclesTest, FiftyStopsAndStartsFromTheMenuShowNoBox) {
  TSpecF& w = *window;
  ExpectCaptureRuns("start", 0);
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
    w.MeStartStop->trigger();
    ASSERT_EQ(w.Recorder, nullptr);
    w.MeStartStop->trigger();
    ExpectCaptureRuns("stop and start", round);
  }
}

}  // namespace
}  // namespace zorvane

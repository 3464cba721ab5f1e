// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in-process on a virtual X server, recording from a private
// sound server (PulseAudio or PipeWire, one CTest copy each) that is then
// stopped (SIGSTOP: connections are accepted, nothing is answered). Opening
// the sound source submenu, starting capture and watching for a lost server
// must never hold up the frames: the longest gap between two presented
// frames is measured and asserted.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/Spec_f.h"
#include "platform/wavein/WaveIn.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using test::RunFor;
using test::RunUntil;

// Software rendering of a 640 x 480 frame on a busy machine; the faults this
// catches held the window for 1.5 s and more.
constexpr qint64 kLongestGapMs = 250;

class FrameGapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    SetWaveInSource(nullptr);  // the server's default input
    window = std::make_unique<TSpecF>(QStringList{QStringLiteral("zorvane")});
    QObject::connect(window->DXDraw, &TDXDraw::presented, [this] {
      const qint64 now = clock.elapsed();
      if (measuring)
        longest = std::max(longest, now - last);
      last = now;
    });
    clock.start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(RunUntil([&] { return window->DXDraw->CanDraw(); }));
    RunFor(std::chrono::milliseconds(500));  // capture running, frames flowing
    ASSERT_NE(window->Recorder, nullptr);
    daemon.Suspend();
  }
  void TearDown() override {
    daemon.Continue();
    window.reset();
  }

  // Runs the event loop for `time` after `action`; the longest frame gap.
  qint64 LongestGap(const std::function<void()>& action, std::chrono::milliseconds time) {
    longest = 0;
    last = clock.elapsed();
    measuring = true;
    action();
    RunFor(time);
    measuring = false;
    return std::max(longest, clock.elapsed() - last);
  }

  test::PulseDaemon daemon;
  test::BoxCatcher boxes;
  std::unique_ptr<TSpecF> window;
  QElapsedTimer clock;
  bool measuring = false;
  qint64 last = 0;
  qint64 longest = 0;
};

TEST_F(FrameGapTest, OpeningTheSourceMenuDoesNotWaitForAStoppedServer) {
  TSpecF& w = *window;
  const qint64 gap = LongestGap([&] { w.MeZdroj->popup(w.mapToGlobal(QPoint(100, 100))); },
                                std::chrono::milliseconds(2500));
  std::printf("longest frame gap with the source menu open, the server stopped: %lld ms\n",
              static_cast<long long>(gap));
  EXPECT_LT(gap, kLongestGapMs);
  // The menu showed at once, and says the server does not answer once the
  // reading gives up.
  const QList<QAction*> items = w.MeZdroj->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Výchozí vstup"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Zvukový server neodpovídá"));
  EXPECT_FALSE(items[1]->isEnabled());
  w.MeZdroj->hide();
}

TEST_F(FrameGapTest, StartingCaptureDoesNotWaitForAStoppedServer) {
  TSpecF& w = *window;
  w.TlStartClick();  // stops
  ASSERT_EQ(w.Recorder, nullptr);
  // The open gives up after about two seconds and reports as it always did.
  const qint64 gap = LongestGap([&] { w.TlStartClick(); }, std::chrono::milliseconds(3000));
  std::printf("longest frame gap starting capture, the server stopped: %lld ms\n",
              static_cast<long long>(gap));
  EXPECT_LT(gap, kLongestGapMs);
  EXPECT_EQ(w.Recorder, nullptr);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Nelze otevřít vstupní zařízení"));
}

TEST_F(FrameGapTest, LosingAStoppedServerAndWatchingForItDoesNotHoldUpTheFrames) {
  TSpecF& w = *window;
  // The recorder notices the silent server (about 2.5 s), the box is closed,
  // and the window watches for the server, which stays stopped.
  const qint64 gap = LongestGap([] {}, std::chrono::milliseconds(5000));
  std::printf("longest frame gap losing a stopped server and watching for it: %lld ms\n",
              static_cast<long long>(gap));
  EXPECT_LT(gap, kLongestGapMs);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error-RecordObject: 20"));
  EXPECT_TRUE(w.WatchingForSource());
  EXPECT_EQ(w.Recorder, nullptr);
  // The server answers again: capture is back within about a second.
  daemon.Continue();
  EXPECT_TRUE(RunUntil([&] { return w.Recorder != nullptr; }, std::chrono::milliseconds(1500)));
  EXPECT_FALSE(w.WatchingForSource());
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Sound through a real PulseAudio daemon (private, started by the fixture)
// into the history grid, with the PulseAudio backend behind the recorder;
// and the faults a sound server can show, each bounded in time.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/wavein/PulseSources.h"
#include "platform/wavein/WaveIn.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/CaptureWindow.h"
#include "tests/support/DeliveryPace.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::CaptureWindow;
using test::PulseDaemon;
using test::RunUntil;

// 1 kHz lies 0.88 of the way from FFT bin 92 to bin 93 (10.7666 Hz per bin).
constexpr int kToneBin = 93;
constexpr int kStartBin = 80;

// The capture side of the main window with band 0 at kStartBin.
class ToneWindow : public CaptureWindow {
 public:
  ToneWindow() { StartBin = kStartBin; }
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApp();
    SetWaveInSource(nullptr);  // the PulseAudio backend
  }

  static int16_t Newest(const CaptureWindow& window, int band) { return window.Level(band, 0); }
  static int NewestPeakBand(const CaptureWindow& window) {
    int peak = 0;
    for (int band = 1; band < window.GridBands; ++band)
      if (Newest(window, band) > Newest(window, peak))
        peak = band;
    return peak;
  }

  // Presents a frame whenever the last one has been used, until `done` or the
  // timeout: rows keep coming as they would with the frame loop running.
  static bool RowsUntil(CaptureWindow& window, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout) {
    return RunUntil(
        [&] {
          window.FrameDrawn = true;
          return done();
        },
        timeout);
  }

  static bool DataFlows(CaptureWindow& window) {
    return RunUntil([&] { return window.Recorder && window.Recorder->BytesTotal > 8192; }, 5s);
  }
};

TEST_F(CaptureTest, ToneThenSilenceInTheNewestRow) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  ToneWindow window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr) << (window.boxes.empty() ? "" : window.boxes[0]);

  daemon.Play(test::Sine(1000.0, 12000.0, 2.0));
  const int band = kToneBin - kStartBin;
  EXPECT_TRUE(RowsUntil(
      window, [&] { return NewestPeakBand(window) == band && Newest(window, band) > 3000; }, 8s))
      << "peak band " << NewestPeakBand(window) << " level "
      << Newest(window, NewestPeakBand(window));
  // Three blocks later the newest row's window holds nothing but the tone
  // (a server that delivers in larger steps, as PipeWire does, may first
  // bring a row of a window the tone only partly fills): half the amplitude,
  // less the loss of a tone 0.12 bin off the bin centre.
  const uint32_t bytesAtTone = window.Recorder->BytesTotal;
  EXPECT_TRUE(RowsUntil(
      window, [&] { return window.Recorder->BytesTotal >= bytesAtTone + 3 * 4096; }, 2s));
  EXPECT_NEAR(Newest(window, band), 6000, 600);

  ASSERT_TRUE(daemon.WaitPlayed(10s));
  EXPECT_TRUE(RowsUntil(
      window, [&] { return Newest(window, NewestPeakBand(window)) < 20; }, 8s))
      << "after the tone: " << Newest(window, NewestPeakBand(window));

  window.StopCapture();
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_TRUE(window.boxes.empty()) << window.boxes[0];
}

// The recording follows the default source when the user changes it, and
// the default output's monitor when the user changes the default output: the
// one recording stream moves to the new source, and sound played into it
// reaches the grid.
TEST_F(CaptureTest, FollowsTheDefault) {
  struct Row {
    const char* what;
    WaveInSourceFactory source;
    const char* change;                     // the pactl command that changes the default
    const char* changed;                    // the new default's name
    std::string (PulseDaemon::*current)();  // the server's default now
  };
  const Row rows[] = {
      {"default input", nullptr, "set-default-source other.monitor", "other.monitor",
       &PulseDaemon::DefaultSource},
      {"default output's monitor", PulseSource(kDefaultMonitorName), "set-default-sink other",
       "other", &PulseDaemon::DefaultSink},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    daemon.Pactl("load-module module-null-sink sink_name=other rate=44100 channels=1");
    // A second client watching the server's events, subscribed well before
    // the change, tells a change the server never announced from one the
    // recording was told of and missed.
    daemon.WatchEvents();
    std::this_thread::sleep_for(300ms);
    SetWaveInSource(row.source);
    ToneWindow window;
    window.StartCapture();
    SetWaveInSource(nullptr);
    ASSERT_NE(window.Recorder, nullptr) << (window.boxes.empty() ? "" : window.boxes[0]);
    ASSERT_TRUE(DataFlows(window));

    const auto sourceIndex = [&](const std::string& name) {
      std::istringstream sources(daemon.Pactl("list short sources"));
      for (std::string line; std::getline(sources, line);)
        if (line.find(name + "\t") != std::string::npos)
          return line.substr(0, line.find('\t'));
      return std::string("?");
    };
    // The source of each recording stream.
    const auto recordingFrom = [&] {
      std::vector<std::string> from;
      std::istringstream outputs(daemon.Pactl("list short source-outputs"));
      for (std::string line; std::getline(outputs, line);) {
        std::istringstream fields(line);
        std::string index, source;
        fields >> index >> source;
        from.push_back(source);
      }
      return from;
    };
    EXPECT_EQ(recordingFrom(), std::vector{sourceIndex("zvsink.monitor")});
    const std::string answer = daemon.Pactl(row.change);
    // The server's default through the wait, each new one with its time: a
    // stream left behind is told apart from a default the server put back.
    const std::string wanted = sourceIndex("other.monitor");
    const auto since = Clock::now();
    std::string defaults, last;
    bool taken = false, putBack = false;
    const bool moved = RunUntil(
        [&] {
          const std::string now = (daemon.*row.current)();
          if (now != last) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
            defaults +=
                (defaults.empty() ? "" : ", ") + now + " at " + std::to_string(ms.count()) + " ms";
            last = now;
          }
          taken = taken || now == row.changed;
          putBack = putBack || (taken && now != row.changed);
          return recordingFrom() == std::vector{wanted};
        },
        3s);
    const std::string heard = daemon.EventsHeard();
    int announced = 0;
    for (size_t at = 0; (at = heard.find("'change' on server", at)) != std::string::npos; ++at)
      ++announced;
    EXPECT_TRUE(moved)
        << (!taken    ? "the server did not take the new default"
            : putBack ? "the server took the new default and then put another back"
            : announced == 0
                ? "the server took the new default and kept it, but announced the change to no "
                  "client"
                : "the server announced the change, but the recording did not follow it")
        << " (changes of the server's settings a second client was told of: " << announced
        << "; pactl " << row.change << ": \"" << answer << "\"; defaults seen: " << defaults
        << "; recording from " << ::testing::PrintToString(recordingFrom()) << ", wanted " << wanted
        << ")";

    const int band = kToneBin - kStartBin;
    daemon.PlayTo("other", test::Sine(1000.0, 12000.0, 2.0));
    EXPECT_TRUE(RowsUntil(
        window, [&] { return NewestPeakBand(window) == band && Newest(window, band) > 3000; }, 8s));
    window.StopCapture();
    EXPECT_TRUE(window.boxes.empty()) << window.boxes[0];
  }
}

// A capture thread that stalls gets fresh sound afterwards, not a backlog:
// libpulse keeps reading, and the device drops what finds no buffer queued.
// The tone plays only during the stall, so only the buffers that were queued
// when the stall began may bring some of it.
TEST_F(CaptureTest, StalledReaderGetsFreshSound) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  ToneWindow window;
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  ASSERT_TRUE(DataFlows(window));

  std::atomic<bool> stall{false};
  std::atomic<bool> stalled{false};
  std::atomic<int> toneBlocksAfter{0};
  std::atomic<int> blocksAfter{0};
  TWaveRec* recorder = window.Recorder;
  recorder->SetOnData([&](const void* data) {
    if (stall.exchange(false)) {
      stalled = true;
      std::this_thread::sleep_for(3s);  // the tone plays and ends meanwhile
      stalled = false;
    }
    const auto* samples = static_cast<const int16_t*>(data);
    int16_t peak = 0;
    for (int i = 0; i < 2048; ++i)
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
    if (blocksAfter >= 0) {
      ++blocksAfter;
      if (peak > 3000)
        ++toneBlocksAfter;
    }
  });
  blocksAfter = -1;  // counting starts once the stall has ended
  stall = true;
  ASSERT_TRUE(RunUntil([&] { return stalled.load(); }, 2s));
  daemon.Play(test::Sine(1000.0, 12000.0, 1.5));
  ASSERT_TRUE(RunUntil([&] { return !stalled.load(); }, 5s));
  blocksAfter = 0;
  ASSERT_TRUE(RunUntil([&] { return blocksAfter >= 30; }, 5s));
  // The four buffers queued behind the stalled one; nothing recorded later.
  EXPECT_LE(toneBlocksAfter, 4);
  recorder->ClearOnData();
  window.StopCapture();
  EXPECT_TRUE(window.boxes.empty());
}

// While nothing is shown the sound may come four blocks at a time: a quarter
// of the wake-ups, and still every block. Asked for before a background open
// it applies once the source is open; taken back, blocks come one at a time
// again. Nothing plays: a low-latency player on the same sink makes the
// server send its monitor in small pieces whatever a recording asks for.
TEST_F(CaptureTest, RelaxedDeliveryBringsEveryBlockInFewerWakeUps) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  ToneWindow window;
  window.OpenInBackground = true;
  window.SetCaptureRelaxed(true);
  window.StartCapture();
  ASSERT_NE(window.Recorder, nullptr);
  ASSERT_TRUE(DataFlows(window));

  test::ExpectFewerArrivalsWhileRelaxed(*window.Recorder, [&] { window.SetCaptureRelaxed(false); });
  window.StopCapture();
  EXPECT_TRUE(window.boxes.empty());
}

// Each fault while recording ends in the lost-source error: one box, the
// recorder closed, the mouse poll timer back on, nothing hanging.
TEST_F(CaptureTest, SourceLostWhileRecording) {
  struct Row {
    const char* what;
    std::function<void(PulseDaemon&)> fault;
  };
  const Row rows[] = {
      {"daemon killed", [](PulseDaemon& d) { d.Kill(); }},
      {"daemon stopped", [](PulseDaemon& d) { d.Suspend(); }},
      {"stream killed", [](PulseDaemon& d) { ASSERT_EQ(d.KillRecordings(), 1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ToneWindow window;
    window.StartCapture();
    ASSERT_NE(window.Recorder, nullptr);
    ASSERT_TRUE(DataFlows(window));

    const auto faulted = Clock::now();
    row.fault(daemon);
    EXPECT_TRUE(RowsUntil(
        window, [&] { return !window.boxes.empty(); }, 8s));
    const auto took = Clock::now() - faulted;
    EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_EQ(window.boxes, std::vector<std::string>{"Error: Error-RecordObject: 20"});
    EXPECT_EQ(window.Recorder, nullptr);
    EXPECT_TRUE(window.pollTimer);
  }
}

// Each server that cannot serve an open fails it within about two seconds,
// with the open-failure box and no recorder left.
TEST_F(CaptureTest, OpenFailures) {
  struct Row {
    const char* what;
    std::function<void(PulseDaemon&)> fault;
    std::optional<test::SoundServer> only = {};  // the one server the row runs on
  };
  const Row rows[] = {
      {"no daemon", [](PulseDaemon& d) { d.Kill(); }},
      {"no server socket",
       [](PulseDaemon& d) { setenv("PULSE_SERVER", ("unix:" + d.Dir() + "/missing").c_str(), 1); }},
      {"daemon stopped", [](PulseDaemon& d) { d.Suspend(); }},
      // PipeWire links a default-input stream whose source is missing to the
      // default source instead: only a named source can be missing there.
      {"default source does not exist",
       [](PulseDaemon&) { setenv("PULSE_SOURCE", "no_such_source", 1); },
       test::SoundServer::PulseAudio},
      {"named source does not exist",
       [](PulseDaemon&) { SetWaveInSource(PulseSource("no_such_source")); }},
      // pipewire-pulse makes a null output whenever there is none.
      {"no default output for its monitor",
       [](PulseDaemon& d) {
         d.Pactl("unload-module module-null-sink");
         SetWaveInSource(PulseSource(kDefaultMonitorName));
       },
       test::SoundServer::PulseAudio},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.only && *row.only != test::TestServer())
      continue;
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    row.fault(daemon);
    ToneWindow window;
    const auto opened = Clock::now();
    window.StartCapture();
    const auto took = Clock::now() - opened;
    unsetenv("PULSE_SOURCE");
    setenv("PULSE_SERVER", daemon.Server().c_str(), 1);
    SetWaveInSource(nullptr);
    EXPECT_LT(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_EQ(window.Recorder, nullptr);
    EXPECT_EQ(window.boxes, std::vector<std::string>{"Zorvane: Nelze otevřít vstupní zařízení"});
    EXPECT_TRUE(window.pollTimer);
  }
}

// Opened in the background (as the main window opens it), starting capture
// returns at once whatever the server does; the failures come as the same
// box when the open gives up, and a stop while the open waits on a stopped
// server ends it at once, with no box.
TEST_F(CaptureTest, BackgroundOpenNeverWaitsAndAStopGivesItUpAtOnce) {
  struct Row {
    const char* what;
    std::function<void(PulseDaemon&)> fault;
    std::optional<test::SoundServer> only = {};  // the one server the row runs on
  };
  const Row rows[] = {
      {"no daemon", [](PulseDaemon& d) { d.Kill(); }},
      {"daemon stopped", [](PulseDaemon& d) { d.Suspend(); }},
      // PipeWire links a default-input stream whose source is missing to the
      // default source instead.
      {"source does not exist", [](PulseDaemon&) { setenv("PULSE_SOURCE", "no_such_source", 1); },
       test::SoundServer::PulseAudio},
      {"named source does not exist",
       [](PulseDaemon&) { SetWaveInSource(PulseSource("no_such_source")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.only && *row.only != test::TestServer())
      continue;
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    row.fault(daemon);
    ToneWindow window;
    window.OpenInBackground = true;
    auto started = Clock::now();
    window.StartCapture();
    EXPECT_LT(Clock::now() - started, 200ms);
    EXPECT_NE(window.Recorder, nullptr);
    EXPECT_TRUE(test::RunUntil([&] { return !window.boxes.empty(); }, 4s));
    EXPECT_EQ(window.Recorder, nullptr);
    EXPECT_EQ(window.boxes, std::vector<std::string>{"Zorvane: Nelze otevřít vstupní zařízení"});
    EXPECT_TRUE(window.pollTimer);

    window.boxes.clear();
    window.StartCapture();
    started = Clock::now();
    window.StopCapture();
    EXPECT_LT(Clock::now() - started, 300ms);
    EXPECT_EQ(window.Recorder, nullptr);
    test::RunFor(300ms);
    unsetenv("PULSE_SOURCE");
    SetWaveInSource(nullptr);
    EXPECT_TRUE(window.boxes.empty());
  }
}

}  // namespace
}  // namespace zorvane

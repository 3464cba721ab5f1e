// SPDX-License-Identifier: GPL-3.0-or-later
// A sound file heard through a private sound server: what its null sink
// plays, recorded from the sink's monitor, against the blocks that reach the
// spectrum from the same file. In step with what is heard, silent while
// muted, and stopping, ending, looping, pausing and changing with capture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/wavein/SoundFileWaveIn.h"
#include "tests/capture/MonitorRecording.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/support/CaptureWindow.h"
#include "tests/support/SoundFiles.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::CaptureWindow;
using test::MonitorRecording;
using test::PulseDaemon;
using test::RunFor;
using test::RunUntil;

constexpr int kRate = 44100;
constexpr size_t kBlockFrames = 2048;
constexpr size_t kWindowFrames = kRate / 100;  // 10 ms
constexpr int kLoud = 3000;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Whether each 10 ms of the monitor from `from` on holds sound, whatever
// the phase of a tone.
std::vector<bool> Envelope(MonitorRecording& monitor, size_t from) {
  const std::vector<int16_t> samples = monitor.Samples();
  std::vector<bool> loud;
  for (size_t at = from; at + kWindowFrames <= samples.size(); at += kWindowFrames)
    loud.push_back(std::any_of(samples.begin() + static_cast<ptrdiff_t>(at),
                               samples.begin() + static_cast<ptrdiff_t>(at + kWindowFrames),
                               [](int16_t v) { return std::abs(v) >= kLoud; }));
  return loud;
}

// Tens of milliseconds of sound in the envelope, and the longest quiet run
// between the first and the last sound.
struct Heard {
  int loudWindows = 0;
  int longestGap = 0;
};
Heard Measure(const std::vector<bool>& envelope) {
  Heard heard;
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(envelope.size()); ++i)
    if (envelope[static_cast<size_t>(i)]) {
      ++heard.loudWindows;
      if (first < 0)
        first = i;
      last = i;
    }
  int gap = 0;
  for (int i = first; first >= 0 && i <= last; ++i) {
    gap = envelope[static_cast<size_t>(i)] ? 0 : gap + 1;
    heard.longestGap = std::max(heard.longestGap, gap);
  }
  return heard;
}

class FilePlaybackTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::EnsureApp();
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvane-playback-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    output_ = std::make_shared<SoundFileOutput>();
  }
  void TearDown() override {
    window_.reset();
    SetWaveInSource(nullptr);
    std::filesystem::remove_all(dir_);
  }

  std::string Tone(const std::string& name, double seconds, double amplitude = 0.5) {
    const std::string path = (dir_ / name).string();
    test::ToneFile tone;
    tone.seconds = seconds;
    tone.amplitude = amplitude;
    EXPECT_EQ(test::WriteToneFile(path, tone), "");
    return path;
  }

  // Capture of `path` with the window's output, as the window starts it.
  void Play(const std::string& path, bool loop = false) {
    SetWaveInSource(SoundFileSource(path, loop, output_));
    if (!window_)
      window_ = std::make_unique<CaptureWindow>();
    window_->StartCapture();
    ASSERT_NE(window_->Recorder, nullptr);
  }

  // Rows keep coming meanwhile, as with the frame loop running.
  bool RowsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return RunUntil(
        [&] {
          window_->FrameDrawn = true;
          return done();
        },
        timeout);
  }
  void RowsFor(std::chrono::milliseconds time) {
    RowsUntil([] { return false; }, time);
  }
  // The monitor is recorded, and its sound flows (a fifth of a second of it
  // has come), before anything plays.
  static bool Listening(MonitorRecording& monitor) {
    return monitor.Ready() && RunUntil([&] { return monitor.Count() > kRate / 5; }, 3s);
  }
  bool HeardFrom(MonitorRecording& monitor, size_t from, std::chrono::milliseconds timeout) {
    return RowsUntil([&] { return monitor.FirstLoud(from, kLoud).has_value(); }, timeout);
  }

  std::filesystem::path dir_;
  std::shared_ptr<SoundFileOutput> output_;
  std::unique_ptr<CaptureWindow> window_;
};

// Clicks, each the last frame of a block, reach the monitor when the block
// carrying them reaches the spectrum: the rows keep step with what is heard.
TEST_F(FilePlaybackTest, BlocksComeWhenTheyAreHeard) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  MonitorRecording monitor(PulseDaemon::kSink);
  ASSERT_TRUE(Listening(monitor)) << monitor.Failure();

  // A click every 12 blocks (about 0.56 s), the first after two seconds,
  // once the monitor's reported latency has settled.
  constexpr int kClicks = 6;
  constexpr size_t kLead = 44;
  const std::string path = (dir_ / "clicks.wav").string();
  {
    std::vector<int16_t> samples(kBlockFrames * (kLead + 12 * kClicks), 0);
    for (int k = 0; k < kClicks; ++k)
      samples[kBlockFrames * (kLead + 12 * static_cast<size_t>(k)) - 1] = 24000;
    ASSERT_EQ(test::WriteSamplesFile(path, samples, kRate), "");
  }

  struct Arrival {
    Clock::time_point at;
    size_t clickAt;  // frame of the click in its block
  };
  std::mutex lock;
  std::vector<Arrival> arrivals;
  Play(path);
  TWaveRec* recorder = window_->Recorder;
  recorder->SetOnData([&, recorder](const void* data) {
    const Clock::time_point now = Clock::now();
    const auto* samples = static_cast<const int16_t*>(data);
    for (size_t i = 0; i < kBlockFrames; ++i)
      if (samples[i] > kLoud) {
        std::lock_guard guard(lock);
        arrivals.push_back({now, i});
      }
    window_->BlockArrived(data, recorder->BytesTotal);
  });
  ASSERT_TRUE(RowsUntil([&] { return window_->Recorder == nullptr; }, 15s)) << "no end";

  size_t from = 0;
  std::vector<double> delays;
  std::lock_guard guard(lock);
  ASSERT_EQ(arrivals.size(), static_cast<size_t>(kClicks));
  for (const Arrival& arrival : arrivals) {
    const std::optional<size_t> click = monitor.FirstLoud(from, kLoud);
    ASSERT_TRUE(click.has_value()) << "click " << delays.size() << " not heard";
    // The block is heard once its last frame is.
    const Clock::time_point blockHeard =
        monitor.TimeOf(*click) +
        std::chrono::microseconds(static_cast<int64_t>(kBlockFrames - 1 - arrival.clickAt) *
                                  1000000 / kRate);
    delays.push_back(Ms(arrival.at - blockHeard));
    from = *click + kWindowFrames;
  }
  std::string figures;
  for (double d : delays)
    figures += " " + std::to_string(static_cast<int>(std::lround(d)));
  std::vector<double> sorted = delays;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_LE(std::abs(sorted[sorted.size() / 2]), 30.0) << "block after its sound, ms:" << figures;
  EXPECT_LE(std::max(-sorted.front(), sorted.back()), 60.0)
      << "block after its sound, ms:" << figures;
}

// Muted, nothing is heard and the file is still drawn, to its end; unmuted,
// the sound comes back in the file that plays.
TEST_F(FilePlaybackTest, MutedIsSilentAndUnmutingBringsTheSound) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  MonitorRecording monitor(PulseDaemon::kSink);
  ASSERT_TRUE(Listening(monitor)) << monitor.Failure();
  output_->SetMuted(true);
  Play(Tone("tone.wav", 5.0));
  // Two seconds in: the monitor's reported latency has settled by then.
  ASSERT_TRUE(RowsUntil([&] { return window_->Recorder->BytesTotal > 2 * 2 * kRate; }, 5s));
  EXPECT_LT(monitor.PeakSince(0), 100) << "heard while muted";

  // Switched while the file plays, the sound follows at once: not after
  // what the server has queued.
  const Clock::time_point unmuted = Clock::now();
  const size_t unmutedAt = monitor.Count();
  output_->SetMuted(false);
  ASSERT_TRUE(HeardFrom(monitor, unmutedAt, 1s)) << "no sound after unmuting";
  const double toSound = Ms(monitor.TimeOf(*monitor.FirstLoud(unmutedAt, kLoud)) - unmuted);
  RowsFor(500ms);
  const Clock::time_point muted = Clock::now();
  output_->SetMuted(true);
  RowsFor(600ms);
  const std::vector<int16_t> samples = monitor.Samples();
  size_t last = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) >= kLoud)
      last = i;
  const double toSilence = Ms(monitor.TimeOf(last) - muted);
  EXPECT_LT(toSound, 100) << "ms from unmuting to the sound";
  EXPECT_LT(toSilence, 100) << "ms from muting to silence";
  EXPECT_TRUE(RowsUntil([&] { return window_->Recorder == nullptr; }, 6s)) << "no end";
  EXPECT_TRUE(window_->boxes.empty()) << window_->boxes[0];
}

// How the sound follows what capture does. For each case: a tone plays,
// something is done, and the monitor then holds the sound it should.
TEST_F(FilePlaybackTest, TheSoundFollowsCapture) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  struct Case {
    const char* what;
    double seconds;
    bool loop;
    bool relaxed;
    std::function<void(FilePlaybackTest&, MonitorRecording&)> act;
    // Tens of milliseconds of sound heard in all, within this range.
    int minLoud, maxLoud;
    int maxGap;  // the longest quiet stretch between sounds, in 10 ms
  };
  const std::vector<Case> cases = {
      // Stopped after about half a second: the rest of the five seconds is
      // never heard.
      {"stop", 5.0, false, false,
       [](FilePlaybackTest& t, MonitorRecording&) {
         t.RowsFor(500ms);
         t.window_->StopCapture();
         RunFor(1500ms);
       },
       30, 100, 3},
      // To its end: all of it, once.
      {"end", 0.8, false, false,
       [](FilePlaybackTest& t, MonitorRecording&) {
         EXPECT_TRUE(t.RowsUntil([&] { return t.window_->Recorder == nullptr; }, 5s));
         RunFor(500ms);
       },
       76, 84, 1},
      // Round and round: heard throughout, without a break at the seam.
      {"loop", 0.5, true, false, [](FilePlaybackTest& t, MonitorRecording&) { t.RowsFor(1800ms); },
       150, 200, 1},
      // Paused for half a second (the full-screen switch): the rest comes
      // after, none of it lost and none twice.
      {"pause", 1.0, false, false,
       [](FilePlaybackTest& t, MonitorRecording&) {
         t.RowsFor(400ms);
         t.window_->Recorder->SetPaused(true);
         RunFor(500ms);
         t.window_->Recorder->SetPaused(false);
         EXPECT_TRUE(t.RowsUntil([&] { return t.window_->Recorder == nullptr; }, 5s));
         RunFor(300ms);
       },
       96, 104, 60},
      // Nothing shown: the sound still plays without a break, and every
      // block still arrives.
      {"hidden", 2.0, false, true,
       [](FilePlaybackTest& t, MonitorRecording&) {
         EXPECT_TRUE(t.RowsUntil([&] { return t.window_->Recorder == nullptr; }, 6s));
         RunFor(300ms);
       },
       196, 204, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorRecording monitor(PulseDaemon::kSink);
    ASSERT_TRUE(Listening(monitor)) << monitor.Failure();
    const std::string path = Tone(std::string(c.what) + ".wav", c.seconds);
    if (!window_)
      window_ = std::make_unique<CaptureWindow>();
    window_->SetCaptureRelaxed(c.relaxed);
    Play(path, c.loop);
    ASSERT_TRUE(HeardFrom(monitor, 0, 3s)) << "never heard";
    c.act(*this, monitor);
    const std::vector<bool> envelope = Envelope(monitor, 0);
    const Heard heard = Measure(envelope);
    std::string picture;  // of what was heard, 10 ms a character
    for (bool loud : envelope)
      picture += loud ? '#' : '.';
    EXPECT_GE(heard.loudWindows, c.minLoud) << picture;
    EXPECT_LE(heard.loudWindows, c.maxLoud) << picture;
    EXPECT_LE(heard.longestGap, c.maxGap) << picture;
    window_->StopCapture();
    window_->SetCaptureRelaxed(false);
    EXPECT_TRUE(window_->boxes.empty()) << window_->boxes[0];
  }
}

// A new file replaces the sound of the one before: after the change only
// the new file's quieter tone is heard, never the two together.
TEST_F(FilePlaybackTest, ANewFileReplacesTheSound) {
  PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  MonitorRecording monitor(PulseDaemon::kSink);
  ASSERT_TRUE(Listening(monitor)) << monitor.Failure();
  Play(Tone("loud.wav", 5.0, 0.5));
  ASSERT_TRUE(HeardFrom(monitor, 0, 3s));
  RowsFor(300ms);
  window_->StopCapture();
  Play(Tone("quiet.wav", 5.0, 0.2));
  RowsFor(400ms);
  const size_t after = monitor.Count();
  RowsFor(800ms);
  const int peak = monitor.PeakSince(after);
  EXPECT_GT(peak, 5500);  // 0.2 of full scale is 6553
  EXPECT_LT(peak, 7500);
}

// Without a sound server, or when it goes away or stops answering while the
// file plays, the file is still drawn to its end, with one line on standard
// error saying it is not heard.
TEST_F(FilePlaybackTest, WithoutAServerTheFileIsDrawn) {
  enum class Server { None, GoesAway, StopsAnswering };
  struct Case {
    const char* what;
    Server server;
    const char* reason;
  };
  for (const Case& c :
       {Case{"none", Server::None, "no sound server answered"},
        Case{"away", Server::GoesAway, "the sound server went away"},
        Case{"stopped", Server::StopsAnswering, "the sound server stopped answering"}}) {
    SCOPED_TRACE(c.what);
    std::optional<PulseDaemon> daemon;
    if (c.server == Server::None) {
      const std::string nowhere = "unix:" + (dir_ / "no-server").string();
      setenv("PULSE_SERVER", nowhere.c_str(), 1);
    } else {
      daemon.emplace();
      ASSERT_TRUE(daemon->Ready()) << daemon->Log();
    }
    ::testing::internal::CaptureStderr();
    Play(Tone(std::string(c.what) + ".wav", 1.5));
    if (c.server != Server::None) {
      RowsFor(500ms);
      if (c.server == Server::GoesAway)
        daemon->Kill();
      else
        daemon->Suspend();
    }
    // A server that stops answering is given three seconds.
    EXPECT_TRUE(RowsUntil([&] { return window_->Recorder == nullptr; }, 8s)) << "no end";
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("PULSE_SERVER");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::string("is not heard: ") + c.reason), std::string::npos) << err;
    EXPECT_TRUE(window_->boxes.empty()) << window_->boxes[0];
  }
}

}  // namespace
}  // namespace zorvane

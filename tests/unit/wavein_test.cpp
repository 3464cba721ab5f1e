// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input layer's own semantics, over the scripted source: what the
// recorder relies on from the device.

#include "platform/wavein/WaveIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wavein/ScriptedWaveIn.h"
#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

constexpr WAVEFORMATEX kMono44{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

// Everything the callback saw, with the thread it ran on.
struct Calls {
  std::mutex lock;
  std::vector<uint32_t> messages;
  std::vector<WAVEHDR*> returned;
  std::vector<uint32_t> bytes;
  std::vector<std::thread::id> threads;

  static void Callback(HWAVEIN, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
    auto* self = reinterpret_cast<Calls*>(instance);
    std::lock_guard guard(self->lock);
    self->messages.push_back(message);
    self->threads.push_back(std::this_thread::get_id());
    if (message == WIM_DATA) {
      auto* header = reinterpret_cast<WAVEHDR*>(param1);
      self->returned.push_back(header);
      self->bytes.push_back(header->dwBytesRecorded);
    }
  }
  size_t Returned() {
    std::lock_guard guard(lock);
    return returned.size();
  }
};

struct Buffer {
  explicit Buffer(uint32_t bytes) : data(bytes) {
    header.lpData = data.data();
    header.dwBufferLength = bytes;
  }
  std::vector<char> data;
  WAVEHDR header;
};

// `count` buffers of 4096 bytes, for a device to fill (a deque: the headers
// stay where they are).
std::deque<Buffer> MakeBuffers(int count) {
  std::deque<Buffer> buffers;
  for (int i = 0; i < count; ++i)
    buffers.emplace_back(4096);
  return buffers;
}

class WaveInTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWaveInSource(script->Factory()); }
  void TearDown() override { SetWaveInSource(nullptr); }

  // Opens, prepares and queues `count` buffers of `bytes`, and starts.
  HWAVEIN OpenWithBuffers(std::deque<Buffer>& buffers) {
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &kMono44, &Calls::Callback,
                         reinterpret_cast<uintptr_t>(&calls), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (Buffer& b : buffers) {
      EXPECT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED);
      EXPECT_EQ(waveInAddBuffer(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    }
    EXPECT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    return device;
  }

  // Opens a device on the source in the background (WAVE_OPEN_BACKGROUND),
  // its callback reporting to `seen`; the source opens at the first start.
  HWAVEIN OpenInBackground(Calls& seen) {
    HWAVEIN device = nullptr;
    EXPECT_EQ(
        waveInOpen(&device, WAVE_MAPPER, &kMono44, &Calls::Callback,
                   reinterpret_cast<uintptr_t>(&seen), CALLBACK_FUNCTION | WAVE_OPEN_BACKGROUND),
        MMSYSERR_NOERROR);
    return device;
  }

  bool WaitReturned(size_t n) {
    return test::RunUntil([&] { return calls.Returned() >= n; }, 5s);
  }

  std::shared_ptr<WaveInScript> script = std::make_shared<WaveInScript>();
  Calls calls;
};

TEST_F(WaveInTest, FillsInOrderOnItsOwnThreadAndCloseFailsWhileQueued) {
  std::deque<Buffer> buffers = MakeBuffers(3);
  HWAVEIN device = OpenWithBuffers(buffers);

  script->WriteConstant(1, 4096 + 100);  // the first buffer and a little of the second
  ASSERT_TRUE(WaitReturned(1));
  EXPECT_EQ(calls.returned[0], &buffers[0].header);
  EXPECT_EQ(buffers[0].header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveInUnprepareHeader(device, &buffers[1].header, sizeof(WAVEHDR)),
            WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);

  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);  // returns the other two, in order
  ASSERT_TRUE(WaitReturned(3));
  EXPECT_EQ(calls.returned,
            (std::vector<WAVEHDR*>{&buffers[0].header, &buffers[1].header, &buffers[2].header}));
  EXPECT_EQ(calls.bytes, (std::vector<uint32_t>{4096, 100, 0}));
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);

  // WIM_OPEN first and WIM_CLOSE last, all on one thread that is not ours.
  std::lock_guard guard(calls.lock);
  EXPECT_EQ(calls.messages.front(), WIM_OPEN);
  EXPECT_EQ(calls.messages.back(), WIM_CLOSE);
  for (std::thread::id id : calls.threads) {
    EXPECT_EQ(id, calls.threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST_F(WaveInTest, StopReturnsOnlyTheBufferBeingFilled) {
  std::deque<Buffer> buffers = MakeBuffers(3);
  HWAVEIN device = OpenWithBuffers(buffers);
  script->WriteConstant(1, 1234);
  EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitReturned(1));
  test::RunFor(20ms);
  EXPECT_EQ(calls.bytes, std::vector<uint32_t>{1234});
  EXPECT_EQ(buffers[1].header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);  // still queued

  EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);  // nothing being filled: nothing back
  script->WriteConstant(1, 4096);                   // dropped while stopped
  test::RunFor(20ms);
  EXPECT_EQ(calls.Returned(), 1u);

  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitReturned(3));
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

// Stop and reset return only once the callback has run for every buffer
// they handed back, even when the callback takes its time: a caller's
// "paused" or "stopping" mark set before the call is still set when the
// callback sees the buffer.
TEST_F(WaveInTest, StopAndResetReturnAfterTheCallbackHasSeenTheirBuffers) {
  struct Slow {
    Calls calls;
    static void Callback(HWAVEIN device, uint32_t message, uintptr_t instance, uintptr_t param1,
                         uintptr_t param2) {
      if (message == WIM_DATA)
        std::this_thread::sleep_for(30ms);
      Calls::Callback(device, message,
                      reinterpret_cast<uintptr_t>(&reinterpret_cast<Slow*>(instance)->calls),
                      param1, param2);
    }
  } slow;
  std::deque<Buffer> buffers = MakeBuffers(3);
  HWAVEIN device = nullptr;
  ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &kMono44, &Slow::Callback,
                       reinterpret_cast<uintptr_t>(&slow), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  for (Buffer& b : buffers) {
    ASSERT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);

  script->WriteConstant(1, 4096 + 1002);  // one whole buffer, the next one partly
  EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
  EXPECT_EQ(slow.calls.Returned(), 2u);  // no waiting here: both are through
  EXPECT_EQ(slow.calls.bytes, (std::vector<uint32_t>{4096, 1002}));

  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(slow.calls.Returned(), 3u);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, LostSourceIsReportedOnceThenBuffersComeBack) {
  std::deque<Buffer> buffers = MakeBuffers(2);
  HWAVEIN device = OpenWithBuffers(buffers);
  script->Fail(MMSYSERR_NODRIVER);
  script->Fail(MMSYSERR_NODRIVER);
  ASSERT_TRUE(WaitReturned(2));
  {
    std::lock_guard guard(calls.lock);
    EXPECT_EQ(calls.messages, (std::vector<uint32_t>{WIM_OPEN, WIM_ERROR, WIM_DATA, WIM_DATA}));
  }
  EXPECT_EQ(waveInStart(device), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInUnprepareHeader(device, &buffers[0].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInPrepareHeader(device, &buffers[0].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInAddBuffer(device, &buffers[0].header, sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

// A source lost after the reset that precedes a close, with every buffer
// already back: the close succeeds, whether or not the capture thread has
// reported the loss yet. A refusal here would leave the device open (with
// its callback's instance) after its owner has gone.
TEST_F(WaveInTest, ALossJustBeforeTheCloseDoesNotHoldItUp) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::deque<Buffer> buffers;
    buffers.emplace_back(4096);
    HWAVEIN device = OpenWithBuffers(buffers);
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(device, &buffers[0].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    script->Fail(MMSYSERR_NODRIVER);
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(script->IsOpen());
    std::lock_guard guard(calls.lock);
    EXPECT_EQ(calls.messages.back(), WIM_CLOSE);
    calls.messages.clear();
  }
}

// Opened in the background, the device answers at once; the first start
// opens the source, WIM_OPEN says how that went, and recording begins then.
TEST_F(WaveInTest, BackgroundOpenReportsItsResultAndRecordsOnceOpen) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the open fails" : "the open succeeds");
    script = std::make_shared<WaveInScript>();
    SetWaveInSource(script->Factory());
    if (fails)
      script->Refuse(WaveInScript::Op::Open, 1, 1, MMSYSERR_NODRIVER);
    Calls seen;
    std::deque<Buffer> buffers = MakeBuffers(2);
    HWAVEIN device = OpenInBackground(seen);
    ASSERT_NE(device, nullptr);
    for (Buffer& b : buffers) {
      ASSERT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    test::RunFor(20ms);
    EXPECT_EQ(script->Calls(WaveInScript::Op::Open), 0) << "opens at the first start";
    EXPECT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    auto messages = [&] {
      std::lock_guard guard(seen.lock);
      return seen.messages;
    };
    ASSERT_TRUE(test::RunUntil([&] { return !messages().empty(); }));
    if (!fails) {
      EXPECT_TRUE(test::RunUntil([&] { return script->IsOpen(); }));
      script->WriteConstant(1, 4096);
      ASSERT_TRUE(test::RunUntil([&] { return seen.Returned() >= 1; }));
      EXPECT_EQ(messages(), (std::vector<uint32_t>{WIM_OPEN, WIM_DATA}));
      EXPECT_EQ(script->Calls(WaveInScript::Op::Start), 1);
      EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    } else {
      // The failure first, then the queue comes back; the device is as lost.
      ASSERT_TRUE(test::RunUntil([&] { return seen.Returned() >= 2; }));
      EXPECT_EQ(messages(), (std::vector<uint32_t>{WIM_OPEN, WIM_DATA, WIM_DATA}));
      EXPECT_EQ(waveInStart(device), MMSYSERR_NODRIVER);
      EXPECT_EQ(script->Calls(WaveInScript::Op::Start), 0);
    }
    ASSERT_TRUE(test::RunUntil([&] { return seen.Returned() >= 2; }));
    for (Buffer& b : buffers)
      EXPECT_EQ(waveInUnprepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    std::lock_guard guard(seen.lock);
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_EQ(seen.messages.back(), WIM_CLOSE);
    EXPECT_EQ(seen.messages.front(), WIM_OPEN);
  }
}

// A stop or a reset while the background open is still under way withdraws
// the start that began it: the source opens but records only from the next
// start.
TEST_F(WaveInTest, AStopWhileTheSourceOpensWithdrawsItsStart) {
  const struct {
    const char* what;
    uint32_t (*withdraw)(HWAVEIN);
  } rows[] = {{"stop", waveInStop}, {"reset", waveInReset}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    script = std::make_shared<WaveInScript>();
    SetWaveInSource(script->Factory());
    script->HoldOpens(true);
    Calls seen;
    std::deque<Buffer> buffers = MakeBuffers(2);
    HWAVEIN device = OpenInBackground(seen);
    ASSERT_NE(device, nullptr);
    for (Buffer& b : buffers)
      ASSERT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(device, &buffers[0].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(test::RunUntil([&] { return script->OpenWaiting(); }));
    EXPECT_EQ(row.withdraw(device), MMSYSERR_NOERROR);

    script->HoldOpens(false);
    auto saw = [&](uint32_t message) {
      std::lock_guard guard(seen.lock);
      return std::count(seen.messages.begin(), seen.messages.end(), message);
    };
    ASSERT_TRUE(test::RunUntil([&] { return saw(WIM_OPEN) == 1; }));
    // A stop comes after the start the open makes, if it makes one.
    EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
    EXPECT_EQ(script->Calls(WaveInScript::Op::Start), 0);

    ASSERT_EQ(waveInAddBuffer(device, &buffers[1].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    EXPECT_EQ(script->Calls(WaveInScript::Op::Start), 1);
    script->WriteConstant(1, 4096);
    EXPECT_TRUE(test::RunUntil([&] {
      std::lock_guard guard(seen.lock);
      return std::count(seen.bytes.begin(), seen.bytes.end(), 4096u) == 1;
    }));

    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    for (Buffer& b : buffers)
      EXPECT_EQ(waveInUnprepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(saw(WIM_OPEN), 1);
  }
}

TEST_F(WaveInTest, RefusesWhatItCannotRecordOrUse) {
  struct Row {
    const char* what;
    WAVEFORMATEX format;
    int32_t deviceId;
    uint32_t flags;
    uint32_t expected;
  };
  const Row rows[] = {
      {"8-bit",
       {WAVE_FORMAT_PCM, 1, 44100, 44100, 1, 8, 0},
       WAVE_MAPPER,
       CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"not PCM",
       {3, 1, 44100, 176400, 4, 32, 0},
       WAVE_MAPPER,
       CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"three channels",
       {WAVE_FORMAT_PCM, 3, 44100, 264600, 6, 16, 0},
       WAVE_MAPPER,
       CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"wrong block align",
       {WAVE_FORMAT_PCM, 2, 44100, 176400, 2, 16, 0},
       WAVE_MAPPER,
       CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"no such device", kMono44, 3, CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
      {"no callback flag", kMono44, WAVE_MAPPER, 0, MMSYSERR_INVALFLAG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HWAVEIN device = reinterpret_cast<HWAVEIN>(1);
    EXPECT_EQ(waveInOpen(&device, row.deviceId, &row.format, &Calls::Callback,
                         reinterpret_cast<uintptr_t>(&calls), row.flags),
              row.expected);
    EXPECT_EQ(device, nullptr);
  }
  EXPECT_EQ(script->Calls(WaveInScript::Op::Open), 0);

  HWAVEIN device = nullptr;
  ASSERT_EQ(waveInOpen(&device, 0, &kMono44, &Calls::Callback, reinterpret_cast<uintptr_t>(&calls),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Buffer buffer(4096);
  EXPECT_EQ(waveInAddBuffer(device, &buffer.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(device, &buffer.header, 32), MMSYSERR_INVALPARAM);
  Buffer empty(0);
  empty.header.lpData = nullptr;
  EXPECT_EQ(waveInPrepareHeader(device, &empty.header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace zorvane

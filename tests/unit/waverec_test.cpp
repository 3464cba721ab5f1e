// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder over the scripted sound source: its ring of buffers, every
// error it reports, its settings and its life cycle.

#include "audio/WaveRec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/wavein/ScriptedWaveIn.h"
#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
using test::Message;
using test::MessageLog;
using test::RunFor;
using test::RunUntil;
using Op = WaveInScript::Op;

// What OnData received, from the capture thread.
struct Blocks {
  std::mutex lock;
  std::vector<std::vector<char>> received;
  size_t Count() {
    std::lock_guard guard(lock);
    return received.size();
  }
  void Attach(TWaveRec& recorder) {
    recorder.SetOnData([this, &recorder](const void* data) {
      std::lock_guard guard(lock);
      const auto* bytes = static_cast<const char*>(data);
      received.emplace_back(bytes, bytes + recorder.BufferBytes());
    });
  }
};

class WaveRecTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWaveInSource(script->Factory()); }
  void TearDown() override { SetWaveInSource(nullptr); }

  // A recorder set up as the main window sets it up, kept by the test.
  std::unique_ptr<TWaveRec> MainWindowRecorder() {
    auto recorder = std::make_unique<TWaveRec>(log.Handle(), false);
    recorder->SetFormatCode(WAVE_FORMAT_4M16);
    recorder->SetBufferSize(4096);
    recorder->SetBufferCount(5);
    blocks.Attach(*recorder);
    return recorder;
  }

  std::shared_ptr<WaveInScript> script = std::make_shared<WaveInScript>();
  MessageLog log;
  Blocks blocks;
};

TEST_F(WaveRecTest, DefaultsAfterConstruction) {
  TWaveRec recorder(log.Handle(), false);
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(recorder.QueuedBufferCount(), 0);
  EXPECT_EQ(recorder.CurrentFormatCode(), WAVE_FORMAT_4S16);
  EXPECT_EQ(std::memcmp(&recorder.Format(), &kFormat4S16, sizeof(WAVEFORMATEX)), 0);
  EXPECT_EQ(recorder.BufferBytes(), 81920u);
  EXPECT_EQ(recorder.BuffersInUse(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.Header(i)->dwBufferLength, 81920u);
    EXPECT_EQ(recorder.Header(i)->dwBytesRecorded, 0u);
    EXPECT_EQ(recorder.Header(i)->dwFlags, 0u);
  }
  EXPECT_EQ(recorder.Header(3), nullptr);
  EXPECT_EQ(recorder.DeviceId, WAVE_MAPPER);
  EXPECT_EQ(recorder.BytesTotal, 0u);
  EXPECT_FALSE(recorder.IsPaused());
  EXPECT_EQ(recorder.TargetWindow(), log.Handle());
}

TEST_F(WaveRecTest, FormatRecordsAreTheEighteenBytesOfTheThreeFormats) {
  struct Row {
    int32_t code;
    const WAVEFORMATEX& record;
    uint8_t bytes[18];
  };
  const Row rows[] = {
      {WAVE_FORMAT_2M16,
       kFormat2M16,
       {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0}},
      {WAVE_FORMAT_4M16,
       kFormat4M16,
       {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 0, 0}},
      {WAVE_FORMAT_4S16,
       kFormat4S16,
       {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(std::memcmp(&row.record, row.bytes, 18), 0);
    TWaveRec recorder(log.Handle(), false);
    recorder.SetFormatCode(WAVE_FORMAT_2M16);
    recorder.SetFormatCode(row.code);
    EXPECT_EQ(&recorder.Format(), &row.record);
    ASSERT_TRUE(recorder.Open());
    const WAVEFORMATEX opened = script->OpenedFormat();
    EXPECT_EQ(std::memcmp(&opened, row.bytes, 18), 0);
    recorder.Close();
  }
  EXPECT_TRUE(log.Of(WM_RECORDER_ERROR).empty());
}

TEST_F(WaveRecTest, RecordsFullBuffersInOrderAndRequeuesThem) {
  auto recorder = MainWindowRecorder();
  ASSERT_TRUE(recorder->Open());
  EXPECT_TRUE(script->IsOpen());
  EXPECT_EQ(recorder->QueuedBufferCount(), 5);
  EXPECT_EQ(script->Calls(Op::Start), 1);

  // Five blocks fill the ring; two more fit only once the buffers have come
  // back to the device. Block k holds the sample k.
  for (int16_t k = 1; k <= 5; ++k)
    script->WriteConstant(k, 4096);
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 5));
  ASSERT_TRUE(RunUntil([&] { return recorder->QueuedBufferCount() == 5; }));
  for (int16_t k = 6; k <= 7; ++k)
    script->WriteConstant(k, 4096);
  ASSERT_TRUE(
      RunUntil([&] { return blocks.Count() == 7 && log.Of(WM_RECORDER_DATA).size() == 7; }));
  ASSERT_EQ(blocks.Count(), 7u);
  for (int16_t k = 1; k <= 7; ++k) {
    int16_t first;
    std::memcpy(&first, blocks.received[static_cast<size_t>(k - 1)].data(), 2);
    EXPECT_EQ(first, k);
  }
  EXPECT_EQ(log.Of(WM_RECORDER_DATA),
            (std::vector<WPARAM>{4096, 8192, 12288, 16384, 20480, 24576, 28672}));
  EXPECT_EQ(recorder->BytesTotal, 28672u);
  EXPECT_EQ(recorder->QueuedBufferCount(), 5);

  // Opening an open recorder changes nothing.
  EXPECT_FALSE(recorder->Open());
  EXPECT_EQ(script->Calls(Op::Open), 1);
  EXPECT_EQ(recorder->QueuedBufferCount(), 5);

  recorder->Close();
  EXPECT_FALSE(recorder->IsOpen());
  EXPECT_FALSE(script->IsOpen());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(recorder->Header(i)->dwFlags & (WHDR_PREPARED | WHDR_INQUEUE), 0u);
  EXPECT_TRUE(log.Of(WM_RECORDER_ERROR).empty());
}

TEST_F(WaveRecTest, OpenFailurePostsThreeThenOneAndFreesTheRecorderFirst) {
  script->Refuse(Op::Open, 1);
  bool closed = false;
  auto* recorder = new TWaveRec(log.Handle(), true);
  recorder->OnClose = [&](TWaveRec* sender) {
    EXPECT_EQ(sender, recorder);
    closed = true;
  };
  EXPECT_FALSE(recorder->Open());
  EXPECT_TRUE(closed);  // destroyed before Open returned
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_OPEN_FAILED, 2));
  RunFor(50ms);
  EXPECT_EQ(log.messages,
            (std::vector<Message>{{WM_RECORDER_OPEN_FAILED, 3}, {WM_RECORDER_OPEN_FAILED, 1}}));
}

TEST_F(WaveRecTest, ClosedWithFreeOnCloseIsFreedEvenWhenNotOpen) {
  int closes = 0;
  auto* recorder = new TWaveRec(log.Handle(), true);
  recorder->OnClose = [&](TWaveRec*) { ++closes; };
  recorder->Close();
  EXPECT_EQ(closes, 1);

  recorder = new TWaveRec(log.Handle(), true);
  recorder->OnClose = [&](TWaveRec*) { ++closes; };
  ASSERT_TRUE(recorder->Open());
  recorder->Close();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(script->IsOpen());
}

// Every error the recorder reports, each produced by the source refusing
// what the recorder asks or by what it delivers.
TEST_F(WaveRecTest, ErrorTable) {
  struct Row {
    const char* what;
    Op refuse;  // the source refuses call number `call` of this
    int call;   // 0: nothing refused
    bool opens;
    std::function<void(TWaveRec&, WaveInScript&)> act;  // after Open
    std::vector<WPARAM> errors;
    int32_t queuedAfter;
    size_t delivered = 0;  // whole buffers that reached OnData
  };
  const auto none = [](TWaveRec&, WaveInScript&) {};
  const auto oneBlock = [](TWaveRec&, WaveInScript& s) { s.WriteConstant(100, 4096); };
  const Row rows[] = {
      {"prepare refused at open (third buffer)", Op::Prepare, 3, false, none, {3}, 0},
      {"buffer refused at open (second buffer)", Op::Add, 2, false, none, {7}, 0},
      {"start refused at open", Op::Start, 1, false, none, {8}, 0},
      // The header stays prepared and is queued again, so the count drifts up.
      {"unprepare of a completed buffer refused", Op::Unprepare, 1, true, oneBlock, {4}, 6, 1},
      {"prepare refused on re-queue", Op::Prepare, 6, true, oneBlock, {3}, 4, 1},
      {"buffer refused on re-queue", Op::Add, 6, true, oneBlock, {7}, 4, 1},
      {"short buffer of 4094 bytes",
       Op::Open,
       0,
       true,
       [](TWaveRec&, WaveInScript& s) {
         s.WriteConstant(100, 4094);
         s.ReturnCurrent();
       },
       {11},
       5},
      {"stop refused by pause",
       Op::Stop,
       1,
       true,
       [](TWaveRec& r, WaveInScript&) { r.SetPaused(true); },
       {8},
       5},
      {"restart refused after pause",
       Op::Start,
       2,
       true,
       [](TWaveRec& r, WaveInScript&) {
         r.SetPaused(true);
         r.SetPaused(false);
       },
       {8},
       5},
      {"settings while open",
       Op::Open,
       0,
       true,
       [](TWaveRec& r, WaveInScript&) {
         r.SetFormatCode(WAVE_FORMAT_2M16);
         r.SetBufferSize(8192);
         r.SetBufferCount(3);
       },
       {15, 15, 15},
       5},
      {"source lost while recording",
       Op::Open,
       0,
       true,
       [](TWaveRec&, WaveInScript& s) { s.Fail(MMSYSERR_NODRIVER); },
       {kRecErrSourceLost},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    script = std::make_shared<WaveInScript>();
    SetWaveInSource(script->Factory());
    if (row.call > 0)
      script->Refuse(row.refuse, row.call);
    log.messages.clear();

    auto recorder = MainWindowRecorder();
    EXPECT_EQ(recorder->Open(), row.opens);
    EXPECT_EQ(recorder->IsOpen(), row.opens);
    EXPECT_EQ(script->IsOpen(), row.opens);  // a failed open leaves no device behind
    row.act(*recorder, *script);
    EXPECT_TRUE(log.WaitForCount(WM_RECORDER_ERROR, row.errors.size()));
    RunUntil([&] { return recorder->QueuedBufferCount() == row.queuedAfter; }, 2s);
    RunFor(30ms);
    EXPECT_EQ(log.Of(WM_RECORDER_ERROR), row.errors);
    EXPECT_EQ(recorder->QueuedBufferCount(), row.queuedAfter);
    EXPECT_EQ(blocks.Count(), row.delivered);
    recorder->Close();
    EXPECT_FALSE(script->IsOpen());
    std::lock_guard guard(blocks.lock);
    blocks.received.clear();
  }
}

TEST_F(WaveRecTest, UnknownFormatCodeWhileClosedKeepsTheFormat) {
  TWaveRec recorder(log.Handle(), false);
  recorder.SetFormatCode(WAVE_FORMAT_4M16);
  recorder.SetFormatCode(0x100);
  EXPECT_EQ(recorder.CurrentFormatCode(), WAVE_FORMAT_4M16);
  EXPECT_EQ(&recorder.Format(), &kFormat4M16);
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_ERROR, 1));
  EXPECT_EQ(log.Of(WM_RECORDER_ERROR), std::vector<WPARAM>{kRecErrFormatCode});
}

TEST_F(WaveRecTest, ShortBufferIsCountedRoundedButNotDelivered) {
  auto recorder = MainWindowRecorder();
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(5, 4094);
  script->ReturnCurrent();
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 1));
  EXPECT_EQ(recorder->BytesTotal, 4092u);
  EXPECT_EQ(log.Of(WM_RECORDER_DATA), std::vector<WPARAM>{4092});
  EXPECT_EQ(blocks.Count(), 0u);

  script->WriteConstant(6, 4096);  // a whole buffer is delivered
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 2));
  EXPECT_EQ(blocks.Count(), 1u);
  EXPECT_EQ(log.Of(WM_RECORDER_DATA), (std::vector<WPARAM>{4092, 8188}));
  EXPECT_EQ(log.Of(WM_RECORDER_ERROR), std::vector<WPARAM>{kRecErrOddBytes});
  recorder->Close();
}

TEST_F(WaveRecTest, SetBufferSizeRoundsDownToFourAndAtLeast2048) {
  const std::pair<uint32_t, uint32_t> rows[] = {{1000, 2048},  {4099, 4096}, {2048, 2048},
                                                {0, 2048},     {2051, 2048}, {8191, 8188},
                                                {81920, 81920}};
  for (const auto& [asked, expected] : rows) {
    SCOPED_TRACE(asked);
    TWaveRec recorder(log.Handle(), false);
    recorder.SetBufferCount(4);
    recorder.SetBufferSize(asked);
    EXPECT_EQ(recorder.BufferBytes(), expected);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(recorder.Header(i)->dwBufferLength, expected);
  }
  RunFor(20ms);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(WaveRecTest, SetBufferCountKeepsZeroAndTheSameCountAndLimitsToTwenty) {
  TWaveRec recorder(log.Handle(), false);
  recorder.SetBufferSize(4096);
  const WAVEHDR* first = recorder.Header(0);
  recorder.SetBufferCount(0);
  recorder.SetBufferCount(3);
  recorder.SetBufferCount(-2);
  EXPECT_EQ(recorder.BuffersInUse(), 3);
  EXPECT_EQ(recorder.Header(0), first);  // nothing was reallocated

  recorder.SetBufferCount(25);
  EXPECT_EQ(recorder.BuffersInUse(), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(recorder.Header(i)->dwBufferLength, 4096u);
  ASSERT_TRUE(recorder.Open());
  EXPECT_EQ(recorder.QueuedBufferCount(), 20);

  // While open: the current format code and counts 0 / the same are silent.
  recorder.SetFormatCode(recorder.CurrentFormatCode());
  recorder.SetBufferCount(0);
  recorder.SetBufferCount(20);
  recorder.Close();
  RunFor(20ms);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(WaveRecTest, PauseStopsOnceAndReturnsThePartialBuffer) {
  TWaveRec closed(log.Handle(), false);
  closed.SetPaused(true);  // closed: only clears Paused
  EXPECT_FALSE(closed.IsPaused());
  EXPECT_EQ(script->Calls(Op::Stop), 0);

  auto recorder = MainWindowRecorder();
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(3, 1000);
  recorder->SetPaused(true);
  recorder->SetPaused(true);
  EXPECT_TRUE(recorder->IsPaused());
  EXPECT_EQ(script->Calls(Op::Stop), 1);
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 1));
  EXPECT_EQ(log.Of(WM_RECORDER_DATA), std::vector<WPARAM>{1000});
  ASSERT_TRUE(RunUntil([&] { return recorder->QueuedBufferCount() == 5; }));
  EXPECT_EQ(blocks.Count(), 0u);

  script->WriteConstant(3, 4096);  // dropped while stopped
  RunFor(30ms);
  EXPECT_EQ(blocks.Count(), 0u);

  recorder->SetPaused(false);
  EXPECT_EQ(script->Calls(Op::Start), 2);
  script->WriteConstant(4, 4096);
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 2));
  EXPECT_EQ(blocks.Count(), 1u);
  EXPECT_EQ(log.Of(WM_RECORDER_DATA), (std::vector<WPARAM>{1000, 5096}));

  recorder->Close();
  recorder->SetPaused(true);
  EXPECT_FALSE(recorder->IsPaused());
  EXPECT_TRUE(log.Of(WM_RECORDER_ERROR).empty());
}

// A pause, a close or the destruction hands back the buffer being filled with
// whatever even count the source had delivered: counted rounded down to a
// multiple of 4, never reported as error 11. A pause resumed at once still
// sees its buffer come back while paused (the layer's stop returns after the
// callback), so a hundred quick pause / resume rounds report nothing either.
TEST_F(WaveRecTest, PartialBuffersHandedBackByPauseCloseOrDestructionAreNoError) {
  auto recorder = MainWindowRecorder();
  ASSERT_TRUE(recorder->Open());
  uint32_t expected = 0;
  for (int round = 0; round < 100; ++round) {
    script->WriteConstant(2, 1002);  // 501 samples: 2 bytes past a multiple of 4
    recorder->SetPaused(true);
    recorder->SetPaused(false);
    expected += 1000;
  }
  ASSERT_TRUE(RunUntil([&] { return log.Of(WM_RECORDER_DATA).size() == 100; }));
  EXPECT_EQ(recorder->BytesTotal, expected);
  EXPECT_EQ(recorder->QueuedBufferCount(), 5);
  EXPECT_EQ(blocks.Count(), 0u);

  script->WriteConstant(2, 4094);
  recorder->Close();
  {
    auto destroyed = MainWindowRecorder();
    ASSERT_TRUE(destroyed->Open());
    script->WriteConstant(2, 4096 + 2);  // one whole buffer and two bytes
    ASSERT_TRUE(RunUntil([&] { return blocks.Count() == 1; }));
  }
  RunFor(50ms);
  EXPECT_TRUE(log.Of(WM_RECORDER_ERROR).empty());

  // A short buffer delivered while recording is still error 11.
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(2, 4094);
  script->ReturnCurrent();
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_ERROR, 1));
  EXPECT_EQ(log.Of(WM_RECORDER_ERROR), std::vector<WPARAM>{kRecErrOddBytes});
  recorder->Close();
}

// Closing or destroying while a full buffer's callback is still running (past
// its check for a stop, about to give the buffer back to the device) closes
// the device at once: no buffer is left queued in it, no retry is needed.
TEST_F(WaveRecTest, CloseOrDestructionDuringARunningCallbackClosesTheDevice) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destruction" : "close");
    const int closesBefore = script->Calls(Op::Close);
    auto recorder = MainWindowRecorder();
    // The data event holds its callback until the reset has emptied the
    // device's queue; the callback then gives its buffer back.
    const int resetsBefore = script->Calls(Op::Reset);
    std::atomic<bool> inside{false};
    recorder->SetOnData([&](const void*) {
      inside = true;
      const auto until = std::chrono::steady_clock::now() + 2s;
      while (script->Calls(Op::Reset) == resetsBefore && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
    });
    ASSERT_TRUE(recorder->Open());
    script->WriteConstant(1, 4096);
    ASSERT_TRUE(RunUntil([&] { return inside.load(); }));
    const auto start = std::chrono::steady_clock::now();
    if (destroy)
      recorder.reset();
    else
      recorder->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_FALSE(script->IsOpen());
    EXPECT_EQ(script->Calls(Op::Close), closesBefore + 1) << "closed at the first attempt";
  }
}

// The source is lost while a full buffer's callback runs: the device then
// refuses to take the buffer back, and the loss is reported once, as error 20,
// not also as a refused buffer (error 7).
TEST_F(WaveRecTest, ASourceLostDuringACallbackIsReportedOnlyAsTheLoss) {
  auto recorder = MainWindowRecorder();
  std::atomic<bool> inside{false};
  std::atomic<bool> lost{false};
  recorder->SetOnData([&](const void*) {
    inside = true;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!lost && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(1, 4096);
  ASSERT_TRUE(RunUntil([&] { return inside.load(); }));
  script->Fail(MMSYSERR_NODRIVER);
  lost = true;
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_ERROR, 1));
  RunFor(50ms);
  EXPECT_EQ(log.Of(WM_RECORDER_ERROR), std::vector<WPARAM>{kRecErrSourceLost});
  recorder->Close();
}

TEST_F(WaveRecTest, DetachedWindowGetsNothingButOnDataStillRuns) {
  auto recorder = MainWindowRecorder();
  ASSERT_TRUE(recorder->Open());
  recorder->DetachWindow();
  script->WriteConstant(1, 4096);
  script->WriteConstant(1, 4094);
  script->ReturnCurrent();
  ASSERT_TRUE(RunUntil([&] { return blocks.Count() == 1; }));
  RunFor(50ms);
  EXPECT_TRUE(log.messages.empty());

  recorder->SetWindow(log.Handle());
  script->WriteConstant(1, 4096);
  EXPECT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 1));
  recorder->Close();
}

TEST_F(WaveRecTest, WindowThatIsGoneStopsPostingUntilSetWindow) {
  auto gone = std::make_unique<MessageLog>();
  TWaveRec recorder(gone->Handle(), false);
  gone.reset();
  recorder.SetFormatCode(0x100);  // the post fails
  EXPECT_EQ(recorder.TargetWindow(), 0u);
  recorder.SetWindow(log.Handle());
  recorder.SetFormatCode(0x100);
  EXPECT_TRUE(log.WaitForCount(WM_RECORDER_ERROR, 1));
}

TEST_F(WaveRecTest, CloseRefusedOnceIsRetried) {
  script->Refuse(Op::Close, 1);
  int closes = 0;
  auto* recorder = new TWaveRec(log.Handle(), true);
  recorder->OnClose = [&](TWaveRec*) { ++closes; };
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(1, 6000);  // one whole buffer and one partly filled
  recorder->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(script->Calls(Op::Close), 2);
  EXPECT_FALSE(script->IsOpen());
}

// A device that will not close after the retry still holds the recorder as
// its callback's instance, and may hold its buffers: the recorder that frees
// itself must not free either (under AddressSanitizer the device's next
// callback and its next filled buffer were uses after free). The owner is
// told it has closed, and hears nothing more from it.
TEST_F(WaveRecTest, ADeviceThatWillNotCloseKeepsWhatItStillHolds) {
  const struct {
    const char* what;
    Op refused;
  } rows[] = {
      {"the close refused, the buffers back", Op::Close},
      {"the reset refused, the buffers still queued", Op::Reset},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    script = std::make_shared<WaveInScript>();
    SetWaveInSource(script->Factory());
    script->Refuse(row.refused, 1, 2);
    int closes = 0;
    auto* recorder = new TWaveRec(log.Handle(), true);
    recorder->OnClose = [&](TWaveRec*) { ++closes; };
    recorder->SetFormatCode(WAVE_FORMAT_4M16);
    recorder->SetBufferSize(4096);
    ASSERT_TRUE(recorder->Open());
    recorder->Close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(script->IsOpen()) << "the device closed after all";
    RunFor(20ms);
    log.messages.clear();

    script->WriteConstant(1, 2 * 4096);  // fills what the device still holds
    script->Fail(MMSYSERR_NODRIVER);     // and calls back with the loss
    RunFor(100ms);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(closes, 1);
  }
}

TEST_F(WaveRecTest, DestroyingAnOpenRecorderClosesTheDevice) {
  bool closed = false;
  {
    auto recorder = MainWindowRecorder();
    recorder->OnClose = [&](TWaveRec*) { closed = true; };
    ASSERT_TRUE(recorder->Open());
    script->WriteConstant(1, 5000);
  }
  EXPECT_TRUE(closed);
  EXPECT_FALSE(script->IsOpen());
}

// ClearOnData returns only after a running data event has finished, and no
// call starts after it: what the grid-size change relies on.
TEST_F(WaveRecTest, ClearOnDataWaitsForTheRunningEvent) {
  auto recorder = MainWindowRecorder();
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  std::atomic<int> callsAfterClear{0};
  std::atomic<bool> cleared{false};
  recorder->SetOnData([&](const void*) {
    if (cleared)
      ++callsAfterClear;
    inside = true;
    std::this_thread::sleep_for(150ms);
    finished = true;
  });
  ASSERT_TRUE(recorder->Open());
  script->WriteConstant(1, 4096);
  ASSERT_TRUE(RunUntil([&] { return inside.load(); }));
  recorder->ClearOnData();
  cleared = true;
  EXPECT_TRUE(finished);
  script->WriteConstant(1, 4 * 4096);
  ASSERT_TRUE(log.WaitForCount(WM_RECORDER_DATA, 5));
  EXPECT_EQ(callsAfterClear, 0);
  recorder->Close();
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "audio/SpectrumState.h"
#include "base/Rounding.h"
#include "platform/d3d/PrimitiveTypes.h"
#include "scene/draw/SpectrumSurface.h"

namespace zorvane {
namespace {

// The main window's part of the history, with its hooks recorded.
class TestState : public SceneState {
 public:
  bool recorder = true;
  int32_t primitiveChoice = D3DPT_TRIANGLESTRIP;
  int polls = 0;
  std::vector<std::string> events;

 protected:
  bool RecorderExists() const override { return recorder; }
  void PollMouse() override { ++polls; }
  // The newest row takes the choice at once. The other rows change with it only while frozen, when
  // no new row would carry the type back to them.
  void SelectPrimitiveType() override {
    RowPrimitiveTypes[0] = primitiveChoice;
    if (Frozen)
      RowPrimitiveTypes.fill(primitiveChoice);
  }
  // The first SetGridSize of a state arrives here with no surface plane yet, so the width is added
  // only when there is one. AttachBlockHandler reads the plane unchecked and so needs the new
  // plane built before it is called.
  void DetachBlockHandler() override {
    events.push_back(Surface.SurfacePlane ? "detach " + std::to_string(Surface.SurfacePlane->Width)
                                          : "detach");
  }
  void AttachBlockHandler() override {
    events.push_back("attach " + std::to_string(Surface.SurfacePlane->Width));
  }
};

class SpectrumHistoryTest : public ::testing::Test {
 protected:
  // Each test starts on an empty 24 x 24 grid. The SetGridSize call also builds the surface plane
  // that later checks read.
  void SetUp() override {
    state.ShowBanner = true;
    state.UseColors = true;
    state.ShowColumns = true;
    state.ResetHistory();
    state.SetGridSize(24, 24);
  }

  // Two identical blocks of a sine that completes whole cycles in one block.
  void FeedTone(int32_t bin, double amplitude, uint32_t bytesTotal = 4096) {
    // The phase restarts at zero in each block, so the pair joins into one continuous sine only
    // when the bin is even: bin 10 makes 5 full cycles in 2048 samples, while an odd bin would
    // break at the seam.
    std::vector<int16_t> block(2048);
    for (int32_t j = 0; j < 2048; ++j)
      block[static_cast<size_t>(j)] = static_cast<int16_t>(
          std::lround(amplitude * std::sin(2.0 * std::numbers::pi * bin * j / 4096.0)));
    state.BlockArrived(block.data(), bytesTotal);
    state.BlockArrived(block.data(), bytesTotal + 4096);
  }

  // DataReady makes a row only if a frame was presented since the last one, so the flag has to be
  // set before the call.
  void NewFrameThenData() {
    state.FrameDrawn = true;
    state.DataReady();
  }

  // The stride is 64 whatever the grid size, so a cell keeps its index when the grid changes: band
  // 3, age 16 is entry 208. The reference lets tests plant levels directly.
  int16_t& Level(int band, int age) {
    return state.SpectrumHistory[static_cast<size_t>(band * 64 + age)];
  }

  TestState state;
};

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double x;
    int32_t want;
  };
  // Ties are the point of the table: 12.5 goes down to 12 but 13.5 goes up to 14, where plain
  // half-up rounding would give 13 and 14.
  for (Case c : {Case{12.5, 12}, Case{13.5, 14}, Case{-2.5, -2}, Case{-3.5, -4}, Case{0.5, 0},
                 Case{1.4999, 1}, Case{1.5001, 2}, Case{-0.4, 0}, Case{254.5, 254},
                 Case{255.5, 256}, Case{32767.4, 32767}})
    EXPECT_EQ(RoundHalfEven(c.x), c.want) << c.x;
}

TEST_F(SpectrumHistoryTest, ScaleLevelOverLevelsGainsAndScale) {
  struct Case {
    int32_t level;
    float gain;
    bool log;
    double want;
  };
  // Linear rows follow min(level * gain, 16384) / 1000 + 0.1, so 10000 at gain 2 is capped to
  // 16.484. Logarithmic rows follow ln(x / 16384) * 1.84 + 8.5 with the ratio held between 0.01
  // and 1, which makes silence ln(0.01) * 1.84 + 8.5 = 0.0265 instead of minus infinity.
  for (Case c : {
           Case{0, 1.0f, false, 0.1},
           Case{1000, 1.0f, false, 1.1},
           Case{16384, 1.0f, false, 16.484},
           Case{20000, 1.0f, false, 16.484},
           Case{10000, 2.0f, false, 16.484},
           Case{1000, 0.5f, false, 0.6},
           Case{0, 1.0f, true, 0.0265},
           Case{100, 1.0f, true, 0.0265},  // below 0.01 of full scale
           Case{16384, 1.0f, true, 8.5},
           Case{32767, 1.0f, true, 8.5},
           Case{1638, 1.0f, true, std::log(1638.0 / 16384.0) * 1.84 + 8.5},
           Case{1638, 10.0f, true, std::log(16380.0 / 16384.0) * 1.84 + 8.5},
       }) {
    state.LevelGain = c.gain;
    state.LogAmplitude = c.log;
    EXPECT_NEAR(state.ScaleLevel(c.level), c.want, 1e-4)
        << "level " << c.level << " gain " << c.gain << " log " << c.log;
  }
}

TEST_F(SpectrumHistoryTest, CellHeightsAndColours) {
  struct Case {
    int16_t level;
    bool log;
    bool colours;
    uint32_t column;
    uint32_t surface;
  };
  // The colour step c is the scaled level times 40, rounded and capped at 255. A column carries c
  // in red and 255 - c in blue; the surface carries c in green and 255 - c in red. Level 6262
  // gives 6.362 * 40 = 254.48, so c = 254 and the column is FE, 00, 01.
  for (Case c : {
           Case{0, false, true, 0xFF0400FBu, 0xFFFB0400u},     // quiet, linear: c = 4
           Case{0, true, true, 0xFF0100FEu, 0xFFFE0100u},      // quiet, log: c = 1
           Case{6275, false, true, 0xFFFF0000u, 0xFF00FF00u},  // s = 6.375 saturates
           Case{16000, false, true, 0xFFFF0000u, 0xFF00FF00u},
           Case{6262, false, true, 0xFFFE0001u, 0xFF01FE00u},  // s*40 = 254.48
           Case{3000, false, false, kCellGrey, kCellGrey},
       }) {
    state.LogAmplitude = c.log;
    state.UseColors = c.colours;
    Level(7, 3) = c.level;
    // No cell can have a negative height, so a call that failed to write h would show up in the
    // checks below.
    float h = -1;
    EXPECT_EQ(state.ColumnCell(7, 3, h), c.column) << c.level;
    EXPECT_FLOAT_EQ(h, state.ScaleLevel(c.level));
    EXPECT_EQ(state.SurfaceCell(7, 3, h), c.surface) << c.level;
    EXPECT_FLOAT_EQ(h, state.ScaleLevel(c.level));
  }
}

TEST_F(SpectrumHistoryTest, HeightsFollowScaleSurfaceAndColumnSwitches) {
  // A scale other than 1 shows where the 0.2 lift is added: before scaling, so the column rises by
  // 0.5, from 7.75 to 8.25.
  state.HeightScale = 2.5f;
  Level(4, 0) = 3000;  // s = 3.1
  Level(4, 1) = 3000;
  float h = 0;

  state.ShowSurface = false;
  state.ColumnCell(4, 0, h);
  EXPECT_NEAR(h, 2.5 * 3.1, 1e-5);
  state.ShowSurface = true;  // columns stand 0.2 higher over the surface
  state.ColumnCell(4, 0, h);
  EXPECT_NEAR(h, 2.5 * 3.3, 1e-5);

  state.ShowColumns = true;
  state.SurfaceCell(4, 0, h);
  EXPECT_NEAR(h, 2.5 * 3.1, 1e-5);
  // Only age 0 is flattened, down to the height of a zero level (0.1 before scaling). Age 1 holds
  // the same level and keeps its full height.
  state.ShowColumns = false;  // the newest surface row lies flat
  state.SurfaceCell(4, 0, h);
  EXPECT_NEAR(h, 2.5 * 0.1, 1e-6);
  state.SurfaceCell(4, 1, h);
  EXPECT_NEAR(h, 2.5 * 3.1, 1e-5);
}

TEST_F(SpectrumHistoryTest, BlockArrivedKeepsTheTwoNewestBlocks) {
  std::vector<int16_t> first(2048, 11), second(2048, 22);
  state.BlockArrived(first.data(), 4096);
  state.BlockArrived(second.data(), 8192);
  // The newest block sits in the first half of the buffer and the one before it in the second
  // half, so the halves are not in time order.
  EXPECT_EQ(state.SampleBuffer[0], 22);
  EXPECT_EQ(state.SampleBuffer[2047], 22);
  EXPECT_EQ(state.SampleBuffer[2048], 11);
  EXPECT_EQ(state.SampleBuffer[4095], 11);

  state.Frozen = true;  // dropped while frozen
  std::vector<int16_t> third(2048, 33);
  state.BlockArrived(third.data(), 12288);
  EXPECT_EQ(state.SampleBuffer[0], 22);
  EXPECT_EQ(state.SampleBuffer[2048], 11);
}

TEST_F(SpectrumHistoryTest, BannerGoesAfterTenSecondsOfSound) {
  std::vector<int16_t> block(2048, 0);
  // 44100 samples of 2 bytes make 88200 bytes a second, so 882000 is exactly ten seconds. The
  // limit itself still shows the banner; only a total above it takes it away.
  state.BlockArrived(block.data(), 882000);
  EXPECT_TRUE(state.ShowBanner);
  state.BlockArrived(block.data(), 882004);
  EXPECT_FALSE(state.ShowBanner);
}

TEST_F(SpectrumHistoryTest, NewRowTakesBinsFromStartBin) {
  state.StartBin = 3;
  // The tone lies on bin 8, which is band 5 once StartBin 3 is taken off. Its level is half the
  // amplitude, 10000.
  FeedTone(3 + 5, 20000.0);
  NewFrameThenData();
  EXPECT_NEAR(Level(5, 0), 10000, 1);
  for (int band = 0; band < 24; ++band)
    if (band != 5) {
      EXPECT_LE(Level(band, 0), 1) << band;
    }
  EXPECT_EQ(state.polls, 1);
  EXPECT_FALSE(state.FrameDrawn);
}

TEST_F(SpectrumHistoryTest, ShiftMovesRowsBackWithinTheGridOnly) {
  state.SetGridSize(16, 16);
  // Sentinels outside the grid in use must survive the shift.
  Level(3, 16) = 1234;
  // Band 16 is the first one past the grid. Age 0 catches a store that runs too far and age 5 a
  // shift that does.
  Level(16, 0) = 4321;
  Level(16, 5) = 999;
  for (int age = 0; age < 16; ++age)
    Level(2, age) = static_cast<int16_t>(100 + age);

  FeedTone(2 + 2, 8000.0);
  NewFrameThenData();
  EXPECT_NEAR(Level(2, 0), 4000, 1);
  // Every old level moves one age back, so 100 from age 0 is now at age 1, and 115 from age 15 has
  // dropped off the end.
  for (int age = 1; age < 16; ++age)
    EXPECT_EQ(Level(2, age), 100 + age - 1) << age;
  EXPECT_EQ(Level(3, 16), 1234);
  EXPECT_EQ(Level(16, 0), 4321);
  EXPECT_EQ(Level(16, 5), 999);
}

// Fewer than two rows leave nothing to shift: before the first SetGridSize
// (no bands, no rows) a new row changes nothing at all; with one row only the
// newest levels are stored. Entries outside the grid keep their sentinels.
TEST_F(SpectrumHistoryTest, NewRowWithFewerThanTwoRowsShiftsNothing) {
  struct Case {
    int32_t bands, rows;
  };
  for (const Case c : {Case{0, 0}, Case{24, 0}, Case{24, 1}}) {
    SCOPED_TRACE(testing::Message() << c.bands << " x " << c.rows);
    TestState fresh;  // as before the first SetGridSize
    EXPECT_EQ(fresh.GridRows, 0);
    // The sizes are written directly because SetGridSize would clear the history and build a
    // surface.
    fresh.GridBands = c.bands;
    fresh.GridRows = c.rows;
    // Neighbouring entries always differ and none is zero, so a shift by even one place, or a
    // stray clear, changes something.
    for (size_t i = 0; i < fresh.SpectrumHistory.size(); ++i)
      fresh.SpectrumHistory[i] = static_cast<int16_t>(i % 1000 + 7);
    for (size_t i = 0; i < fresh.RowPrimitiveTypes.size(); ++i)
      fresh.RowPrimitiveTypes[i] = static_cast<int32_t>(i % 3 == 0 ? 1 : 5);
    const auto history = fresh.SpectrumHistory;
    const auto types = fresh.RowPrimitiveTypes;

    std::vector<int16_t> block(2048);
    for (int32_t j = 0; j < 2048; ++j)
      block[static_cast<size_t>(j)] = static_cast<int16_t>(
          std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * (2 + 6) * j / 4096.0)));
    fresh.BlockArrived(block.data(), 4096);
    fresh.BlockArrived(block.data(), 8192);
    // Called directly rather than through DataReady, so neither the presented-frame flag nor the
    // recorder check decides the outcome.
    fresh.MakeNewRow();

    EXPECT_EQ(fresh.RowPrimitiveTypes, types);
    for (int band = 0; band < 64; ++band)
      for (int age = 0; age < 64; ++age) {
        // The newest levels depend on the band count alone: 24 bands with 0 rows still store age
        // 0.
        const bool stored = age == 0 && band < c.bands;
        if (!stored) {
          EXPECT_EQ(fresh.Level(band, age), history[static_cast<size_t>(band * 64 + age)])
              << band << ", " << age;
        }
      }
    if (c.bands > 0) {
      EXPECT_NEAR(fresh.Level(6, 0), 4000, 1);
      EXPECT_LE(fresh.Level(5, 0), 1);
    }
  }
}

TEST_F(SpectrumHistoryTest, AtMostOneRowPerPresentedFrame) {
  FeedTone(10, 8000.0);
  NewFrameThenData();
  const int16_t newest = Level(8, 0);
  // Without a clearly non-zero level here, the comparisons below could pass on an empty grid.
  ASSERT_GT(newest, 3000);
  FeedTone(20, 8000.0);
  state.DataReady();  // no frame presented since: ignored
  EXPECT_EQ(Level(8, 0), newest);
  EXPECT_EQ(Level(8, 1), 0);
  EXPECT_EQ(state.polls, 1);

  // The second tone was already in the sample buffer; only its row was held back. One presented
  // frame is enough to bring it in and push the first tone to age 1.
  NewFrameThenData();
  EXPECT_EQ(Level(8, 1), newest);
  EXPECT_NEAR(Level(18, 0), 4000, 1);
}

// Each row carries the time of its newest block. With frames slower than
// the blocks (three blocks a frame here, then one, then a freeze) the rows
// lie further apart in time than one block, and the ages follow the blocks.
TEST_F(SpectrumHistoryTest, RowsCarryTheTimeOfTheirBlocks) {
  constexpr double kBlock = 2048.0 / 44100.0;
  // The empty rows of a new grid: one block apart.
  for (int32_t age = 0; age < 24; ++age)
    EXPECT_NEAR(state.RowAge(age), age * kBlock, 1e-12) << age;
  std::vector<int16_t> block(2048, 0);
  // The byte total is the same on every call, so the ages checked below can only come from
  // counting blocks.
  const auto frameAfter = [&](int blocks) {
    for (int i = 0; i < blocks; ++i)
      state.BlockArrived(block.data(), 4096);
    NewFrameThenData();
  };
  for (int frame = 0; frame < 10; ++frame)
    frameAfter(3);
  for (int32_t age = 0; age < 10; ++age)
    EXPECT_NEAR(state.RowAge(age), 3 * age * kBlock, 1e-9) << age;
  // Ages are measured from the newest row. One block after a run of three-block frames puts the
  // previous row at 1 block and the one before it at 1 + 3 = 4.
  frameAfter(1);
  EXPECT_NEAR(state.RowAge(1), kBlock, 1e-9);
  EXPECT_NEAR(state.RowAge(2), 4 * kBlock, 1e-9);
  // Frozen, no row is made but the blocks go on counting: the first row
  // after the freeze lies the whole pause after the one before.
  state.Frozen = true;
  frameAfter(5);
  state.Frozen = false;
  // The five blocks that came while frozen do not age the rows yet, since no newer row exists to
  // measure from. The next row counts them: 5 + 1 = 6 blocks.
  EXPECT_NEAR(state.RowAge(1), kBlock, 1e-9);
  frameAfter(1);
  EXPECT_NEAR(state.RowAge(1), 6 * kBlock, 1e-9);
}

TEST_F(SpectrumHistoryTest, NothingWithoutARecorder) {
  state.recorder = false;
  FeedTone(10, 8000.0);
  NewFrameThenData();
  EXPECT_EQ(Level(8, 0), 0);
  // The flag is left set, so a call without a recorder does not use up the presented frame.
  EXPECT_TRUE(state.FrameDrawn);
  EXPECT_EQ(state.polls, 0);
}

TEST_F(SpectrumHistoryTest, FrozenKeepsGridButRefillsSurface) {
  FeedTone(10, 8000.0);
  NewFrameThenData();
  const int16_t newest = Level(8, 0);
  state.ShowSurface = true;
  state.Frozen = true;
  FeedTone(20, 8000.0);
  // The levels stay as they are while frozen, so a changed scale is what makes the refill visible
  // in the vertices. The mouse is polled as well, hence the second poll.
  state.HeightScale = 3.0f;
  NewFrameThenData();
  EXPECT_EQ(Level(8, 0), newest);
  EXPECT_EQ(Level(8, 1), 0);
  EXPECT_EQ(state.polls, 2);
  // Point (8, 0) is vertex 16 of strip 0; it now stands at 3 x its level.
  float h = 0;
  state.SurfaceCell(8, 0, h);
  EXPECT_FLOAT_EQ(state.Surface.SurfacePlane->Vertices[16].y, h);
  EXPECT_NEAR(h, 3.0 * state.ScaleLevel(newest), 1e-4);
}

TEST_F(SpectrumHistoryTest, PrimitiveTypeTravelsBackRowByRow) {
  for (int32_t t : state.RowPrimitiveTypes)
    ASSERT_EQ(t, D3DPT_TRIANGLESTRIP);
  state.RowPrimitiveTypes[0] = D3DPT_LINESTRIP;  // as the renderer state window does
  for (int frame = 1; frame <= 3; ++frame) {
    // The type at age 0 stays in place and is copied back one row per frame, so after frame 3 ages
    // 0 to 3 hold the line strip.
    NewFrameThenData();
    for (int age = 0; age < 24; ++age)
      EXPECT_EQ(state.RowPrimitiveTypes[static_cast<size_t>(age)],
                age <= frame ? D3DPT_LINESTRIP : D3DPT_TRIANGLESTRIP)
          << "frame " << frame << " age " << age;
  }
  EXPECT_EQ(state.RowPrimitiveTypes[30], D3DPT_TRIANGLESTRIP);  // beyond the grid: untouched

  state.primitiveChoice = D3DPT_POINTLIST;
  // The reset reaches all entries, including those beyond the grid that the row-by-row shift
  // leaves alone.
  state.ResetHistory();
  for (int32_t t : state.RowPrimitiveTypes)
    EXPECT_EQ(t, D3DPT_POINTLIST);
}

TEST_F(SpectrumHistoryTest, SetGridSizeTable) {
  struct Case {
    int32_t size;
    float offset;
  };
  for (Case c : {Case{16, 4.608f}, Case{24, 11.52f}, Case{32, 20.48f}, Case{64, 49.152f}}) {
    // Marks in the history and the sample buffer show that each size change clears both, and the
    // different type at size 32 shows that every row is refilled.
    Level(1, 1) = 500;
    state.SampleBuffer[100] = 7;
    state.primitiveChoice = c.size == 32 ? D3DPT_POINTLIST : D3DPT_TRIANGLESTRIP;
    state.events.clear();

    state.SetGridSize(c.size, c.size);
    EXPECT_FLOAT_EQ(state.DistanceOffset, c.offset);
    EXPECT_EQ(state.GridBands, c.size);
    EXPECT_EQ(state.GridRows, c.size);
    ASSERT_TRUE(state.Surface.SurfacePlane);
    EXPECT_EQ(state.Surface.SurfacePlane->Width, c.size);
    EXPECT_EQ(state.Surface.SurfacePlane->Height, c.size);
    EXPECT_EQ(state.Surface.SurfacePlane->Vertices[0].specular, SpectrumSurface::kSurfaceSpecular);
    EXPECT_EQ(Level(1, 1), 0);
    EXPECT_EQ(state.SampleBuffer[100], 0);
    for (int32_t t : state.RowPrimitiveTypes)
      EXPECT_EQ(t, state.primitiveChoice);
    // The data event is away while the old surface goes and the new one comes.
    EXPECT_EQ(state.events.size(), 2u);
    // The attach hook notes the plane's width as it runs, so this text also proves that the new
    // plane was in place before the handler came back.
    EXPECT_EQ(state.events.back(), "attach " + std::to_string(c.size));
  }
}

TEST_F(SpectrumHistoryTest, SetGridSizeWithoutRecorderAndOutOfRange) {
  state.recorder = false;
  state.events.clear();
  // Sizes are clamped rather than refused: 1 band becomes 2 and 100 rows become 64, the stride of
  // the history. With no recorder there is no handler to move, yet the surface is still rebuilt.
  state.SetGridSize(1, 100);
  EXPECT_TRUE(state.events.empty());
  EXPECT_EQ(state.GridBands, 2);
  EXPECT_EQ(state.GridRows, 64);
  EXPECT_EQ(state.Surface.SurfacePlane->Width, 2);
  EXPECT_EQ(state.Surface.SurfacePlane->Height, 64);
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the spectrum: levels in dBFS, the peak of the newest row over a
// table of steady sines on both frequency axes, the nearest note with its
// cents, and the texts the overlay shows.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/SpectrumPeak.h"
#include "audio/SpectrumState.h"

namespace zorvane {
namespace {

class SpectrumPeakTest : public ::testing::Test {
 protected:
  // Blocks of a steady sine, in the order the recorder delivers them, then
  // one new row.
  void PlayTone(double hz, double decibels, double phase) {
    const double amplitude = 32767.0 * std::pow(10.0, decibels / 20.0);
    std::vector<int16_t> block(2048);
    for (int b = 0; b < 3; ++b) {
      for (size_t j = 0; j < block.size(); ++j) {
        const double t = static_cast<double>(b * 2048 + static_cast<int>(j)) / kSampleRateHz;
        block[j] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * t + phase)));
      }
      state.StoreBlock(block.data());
    }
    state.MakeNewRow();
  }

  SpectrumState state;
};

TEST(LevelDecibels, FullScaleIsZero) {
  EXPECT_NEAR(LevelDecibels(16384.0), 0.0, 1e-12);
  EXPECT_NEAR(LevelDecibels(1638.4), -20.0, 1e-12);
  EXPECT_NEAR(LevelDecibels(1.0), -84.29, 0.01);
  EXPECT_EQ(LevelDecibels(0.0), kSilenceDecibels);
  EXPECT_EQ(LevelDecibels(0.4), kSilenceDecibels);
}

TEST(NearestNote, EqualTemperamentFromA440) {
  struct Case {
    double hz;
    const char* name;
    int32_t cents;
  };
  for (const Case c :
       {Case{440.0, "A4", 0}, Case{261.626, "C4", 0}, Case{110.0, "A2", 0}, Case{466.164, "A#4", 0},
        Case{987.767, "B5", 0}, Case{2093.0, "C7", 0}, Case{50.0, "G1", 35}, Case{1000.0, "B5", 21},
        Case{9000.0, "C#9", 25}, Case{15000.0, "A#9", 10}, Case{27.5, "A0", 0},
        Case{16.352, "C0", 0}, Case{452.0, "A4", 47}, Case{428.0, "A4", -48}, Case{445.0, "A4", 20},
        Case{435.0, "A4", -20}}) {
    const NoteReading note = NearestNote(c.hz);
    EXPECT_EQ(note.name, c.name) << c.hz;
    EXPECT_EQ(note.cents, c.cents) << c.hz;
  }
}

// A steady sine from 50 Hz to 15 kHz, from -40 dBFS to full scale: within
// 0.5 Hz below 1 kHz and 0.05 % above, within 0.5 dB, on the logarithmic
// axis and on a linear one whose bands hold the tone (the start band below
// it), whatever the sine's phase; its note as NearestNote names it.
TEST_F(SpectrumPeakTest, ToneFrequencyAndLevelOnBothAxes) {
  const double tones[] = {50.0,   63.7,   110.0,  261.63, 440.0,  517.3,  777.7,   999.1,
                          1000.0, 1234.5, 2093.0, 4186.0, 5011.3, 9876.5, 12000.0, 15000.0};
  const double levels[] = {-40.0, -20.0, -6.0, 0.0};
  double worstLowHz = 0.0, worstHighShare = 0.0, worstDb = 0.0;
  int checked = 0;
  for (const bool log : {false, true}) {
    for (const int32_t bands : {24, 64}) {
      for (const double hz : tones) {
        for (const double level : levels) {
          const double phase = 0.37 * checked;
          SCOPED_TRACE(testing::Message() << (log ? "log " : "linear ") << bands << " bands " << hz
                                          << " Hz " << level << " dB");
          state.StartBin =
              log ? 2 : std::max(1, static_cast<int32_t>(hz / kBinWidthHz) - bands / 3);
          state.SetLogFrequency(log);
          state.SetGridSize(bands, bands);
          PlayTone(hz, level, phase);
          const PeakReading peak = NewestPeak(state);
          ASSERT_TRUE(peak.found);
          // The band the tone lies in (or the one beside it, at an edge).
          EXPECT_NEAR(peak.band, state.AxisInUse().PositionOf(hz) - 0.5, 1.0);
          if (hz < 1000.0) {
            EXPECT_NEAR(peak.hz, hz, 0.5);
            worstLowHz = std::max(worstLowHz, std::fabs(peak.hz - hz));
          } else {
            EXPECT_NEAR(peak.hz, hz, hz * 0.0005);
            worstHighShare = std::max(worstHighShare, std::fabs(peak.hz - hz) / hz);
          }
          EXPECT_NEAR(peak.decibels, level, 0.5);
          worstDb = std::max(worstDb, std::fabs(peak.decibels - level));
          // The note read off the refined frequency is the tone's own, its
          // cents within what the frequency's tolerance allows.
          const NoteReading expected = NearestNote(hz);
          const NoteReading read = NearestNote(peak.hz);
          const double centsTolerance =
              1200.0 * std::log2(1.0 + (hz < 1000.0 ? 0.5 / hz : 0.0005)) + 1.0;
          if (std::abs(expected.cents) < 45) {
            EXPECT_EQ(read.name, expected.name);
            EXPECT_NEAR(read.cents, expected.cents, centsTolerance);
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 2 * 2 * 16 * 4);
  std::printf("worst: %.3f Hz below 1 kHz, %.4f %% above, %.3f dB\n", worstLowHz,
              worstHighShare * 100.0, worstDb);
}

TEST_F(SpectrumPeakTest, SilenceHasNoPeak) {
  state.SetGridSize(24, 24);
  PlayTone(440.0, -200.0, 0.0);
  EXPECT_FALSE(NewestPeak(state).found);
  EXPECT_EQ(PeakText(NewestPeak(state), ","), "Vrchol: \u2013");
  // A loud tone beyond the top of the linear axis leaks into its top band,
  // which then holds no tone of its own.
  PlayTone(1000.0, 0.0, 0.0);
  EXPECT_GT(state.SpectrumHistory[23 * kHistoryRows], 0);
  EXPECT_FALSE(NewestPeak(state).found);
}

TEST(PeakText, NumbersInTheUsersFormat) {
  PeakReading peak;
  peak.found = true;
  peak.hz = 440.04;
  peak.decibels = -6.04;
  EXPECT_EQ(PeakText(peak, ","), "Vrchol: 440,0 Hz  A4 \u00b10 \u00a2  \u22126,0 dB");
  peak.hz = 12345.4;
  peak.decibels = -0.01;
  EXPECT_EQ(PeakText(peak, "."), "Vrchol: 12345 Hz  G9 \u221228 \u00a2  0.0 dB");
  peak.hz = 50.0;
  EXPECT_EQ(PeakText(peak, "."), "Vrchol: 50.0 Hz  G1 +35 \u00a2  0.0 dB");
  peak.hz = 435.0;
  EXPECT_EQ(PeakText(peak, "."), "Vrchol: 435.0 Hz  A4 \u221220 \u00a2  0.0 dB");
  EXPECT_EQ(DecibelText(kSilenceDecibels, ","), "\u2212\u221e dB");
  EXPECT_EQ(DecibelText(-23.45, ","), "\u221223,4 dB");
}

}  // namespace
}  // namespace zorvane

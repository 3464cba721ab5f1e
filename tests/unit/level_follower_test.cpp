// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic level over real sounds (sox's tones, noise and plucked
// strings, espeak-ng's speech) through the spectrum history on the
// logarithmic frequency axis: each stands at a readable height within 3 s
// and stays inside the scale, on either amplitude scale; a click does not
// flatten the picture; silence raises the gain to a limit only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/LevelFollower.h"
#include "audio/SpectrumState.h"
#include "tests/support/SoxSignals.h"

namespace zorvane {
namespace {

constexpr int kBlock = 2048;
constexpr int kVisibleRows = 24;
constexpr int kSettledRow = 65;  // 3 s of 46.4 ms blocks

struct Heights {
  double lowestShare = 1.0;  // the least, from 3 s on, of the picture's tallest
                             // column over the scale's top
  double clippedShare = 0;   // rows from 3 s on whose loudest band reached the top
  float gain = 0;
};

class LevelFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.SetGridSize(kVisibleRows, kVisibleRows);
    state.SetLogFrequency(true);
  }
  float Top() const { return state.ScaleLevel(32767); }
  int16_t Level(int band, int age) const { return state.Level(band, age); }
  int32_t Loudest(int age) const {
    int32_t loudest = 0;
    for (int band = 0; band < state.GridBands; ++band)
      loudest = std::max<int32_t>(loudest, Level(band, age));
    return loudest;
  }

  // Plays `samples` block by block, a row each, and measures the picture.
  Heights Play(const std::vector<int16_t>& samples) {
    Heights h;
    int clipped = 0, counted = 0;
    for (size_t at = 0, row = 0; at + kBlock <= samples.size(); at += kBlock, ++row) {
      state.StoreBlock(samples.data() + at);
      state.MakeNewRow();
      if (row < kSettledRow)
        continue;
      int32_t tallest = 0;
      for (int age = 0; age < kVisibleRows; ++age)
        tallest = std::max(tallest, Loudest(age));
      h.lowestShare =
          std::min(h.lowestShare, static_cast<double>(state.ScaleLevel(tallest) / Top()));
      ++counted;
      if (state.ScaleLevel(Loudest(0)) >= Top() - 1e-4f)
        ++clipped;
    }
    h.clippedShare = counted ? static_cast<double>(clipped) / counted : 1.0;
    h.gain = state.LevelGain;
    return h;
  }

  SpectrumState state;
};

TEST_F(LevelFollowerTest, OrdinarySoundsStandAtAReadableHeightWithin3Seconds) {
  // One after the other, as a user plays them: the ladder up, then down
  // 40 dB at once, then noise, speech and plucked chords.
  struct Sound {
    std::string name;
    std::vector<int16_t> samples;
  };
  std::vector<Sound> sounds;
  auto tone = [](int db) {
    return Sound{"150 Hz at " + std::to_string(db) + " dBFS",
                 test::SoxSound("synth 6 sine 150 gain " + std::to_string(db))};
  };
  for (const int db : {-40, -30, -20, -12, -6, 0, -40})
    sounds.push_back(tone(db));
  sounds.push_back(
      {"pink noise at -21 dBFS", test::AtRms(test::SoxSound("synth 6 pinknoise"), -21)});
  std::vector<int16_t> speech = test::Speech(
      "Dobrý den. Toto je zkouška řeči pro analyzátor spektra, jedna, dvě, tři, čtyři, pět.");
  speech.resize(std::min<size_t>(speech.size(), 6 * 44100));
  sounds.push_back({"speech at -20 dBFS", test::AtRms(speech, -20)});
  sounds.push_back({"plucked chords at -24 dBFS",
                    test::AtRms(test::SoxSound("synth 1.5 pluck C3 pluck E3 pluck G3 remix - "
                                               "repeat 3"),
                                -24)});
  for (const bool log : {false, true}) {
    state.LogAmplitude = log;
    state.LevelGain = 1.0f;
    state.SetAutoLevel(false);
    state.SetAutoLevel(true);
    for (const Sound& sound : sounds) {
      SCOPED_TRACE(sound.name + (log ? ", logarithmic" : ", linear"));
      ASSERT_GT(sound.samples.size(), 5u * 44100) << "the sound was not made";
      const Heights h = Play(sound.samples);
      std::printf(
          "%-28s %-11s tallest >= %3.0f %% of the top, %4.1f %% of rows at the top, "
          "gain %.1f\n",
          sound.name.c_str(), log ? "logarithmic" : "linear", 100 * h.lowestShare,
          100 * h.clippedShare, h.gain);
      EXPECT_GE(h.lowestShare, 1.0 / 3.0);
      EXPECT_LE(h.clippedShare, 0.05);
    }
  }
}

TEST_F(LevelFollowerTest, AClickDoesNotFlattenThePictureForLong) {
  // A steady tone settles; then a click, 20 ms at full scale, 10 dB above
  // the tone in its loudest bin. It stays inside the scale, and the gain is
  // back within 1 dB of where it was within a second.
  std::vector<int16_t> tone = test::SoxSound("synth 8 sine 440 gain -23");
  const std::vector<int16_t> click = test::SoxSound("synth 0.02 square 2000");
  ASSERT_GT(tone.size(), 7u * 44100);
  ASSERT_GT(click.size(), 800u);
  std::copy(click.begin(), click.end(), tone.begin() + 5 * 44100);
  state.SetAutoLevel(true);
  constexpr size_t kClickRow = 5 * 44100 / kBlock;
  float settled = 0;
  size_t backAt = 0;
  for (size_t at = 0, row = 0; at + kBlock <= tone.size(); at += kBlock, ++row) {
    state.StoreBlock(tone.data() + at);
    state.MakeNewRow();
    EXPECT_LE(Loudest(0) * static_cast<double>(state.LevelGain), LevelFollower::kTopLevel * 1.0001)
        << row;
    if (row == kClickRow - 1)
      settled = state.LevelGain;
    if (row > kClickRow + 2 && backAt == 0 &&
        std::abs(20 * std::log10(state.LevelGain / settled)) < 1.0)
      backAt = row;
  }
  ASSERT_GT(settled, 0.0f);
  ASSERT_GT(backAt, 0u) << "the gain never came back";
  EXPECT_LE((backAt - kClickRow) * kBlock / 44100.0, 1.0);
}

TEST_F(LevelFollowerTest, ASoundAfterSilenceNeverPassesTheTop) {
  // Silence raises the gain to its limit; a loud chord then starts.
  std::vector<int16_t> sound(3 * 44100, 0);
  const std::vector<int16_t> chord =
      test::AtRms(test::SoxSound("synth 1.5 pluck C3 pluck E3 pluck G3 remix -"), -10);
  sound.insert(sound.end(), chord.begin(), chord.end());
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "logarithmic" : "linear");
    state.LogAmplitude = log;
    state.SetAutoLevel(false);
    state.SetAutoLevel(true);
    for (size_t at = 0; at + kBlock <= sound.size(); at += kBlock) {
      state.StoreBlock(sound.data() + at);
      state.MakeNewRow();
      EXPECT_LE(Loudest(0) * static_cast<double>(state.LevelGain),
                LevelFollower::kTopLevel * 1.0001);
    }
  }
}

TEST_F(LevelFollowerTest, SilenceRaisesTheGainToItsLimitOnly) {
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "logarithmic" : "linear");
    state.LogAmplitude = log;
    state.LevelGain = 1.0f;
    state.SetAutoLevel(false);
    state.SetAutoLevel(true);
    const std::vector<int16_t> silence(20 * 44100, 0);
    Play(silence);
    const double limit = (log ? LevelFollower::kLogTarget : LevelFollower::kLinearTarget) /
                         LevelFollower::kFloorLevel;
    EXPECT_NEAR(state.LevelGain, limit, limit * 0.01);
    // Noise 70 dB below full scale then stays low in the picture.
    const Heights h = Play(test::AtRms(test::SoxSound("synth 6 whitenoise"), -70));
    EXPECT_LT(h.lowestShare, 0.5);
    EXPECT_LE(state.LevelGain, limit * 1.001);
  }
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SpectrumState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Rounding.h"
#include "platform/d3d/PrimitiveTypes.h"

namespace zorvane {

namespace {

// Turns captured sample blocks into a scrolling grid of band levels, and grid cells into heights
// and packed colours. On the capture thread, BlockArrived passes a block to StoreBlock. On the GUI
// thread, DataReady has MakeNewRow transform the sample buffer, age the grid by one row and write
// the newest one. Levels are stored without gain; ScaleLevel applies it when a cell is read. Until
// SetGridSize runs, the grid has no bands or rows, so nothing is stored in it.
constexpr int32_t kMaxLevel = 32767;
constexpr double kGainPerStep = 0.1513;  // natural log of the level factor per shift step

// round(s * 40), at most 255; s is never below 0.0265, so c >= 1.
uint32_t ColourStep(float s) {
  // The cap takes effect from s = 6.375, so the loudest values share one colour: 8.5 gives 340,
  // cut to 255.
  return static_cast<uint32_t>(std::min(RoundHalfEven(static_cast<double>(s) * 40.0), 255));
}

}  // namespace

void SpectrumState::SelectRowPrimitiveType(int32_t item) {
  static constexpr int32_t kTypes[] = {D3DPT_POINTLIST, D3DPT_LINESTRIP, D3DPT_TRIANGLESTRIP};
  if (item >= 0 && item < 3)
    RowPrimitiveTypes[0] = kTypes[item];
  // While frozen no row is shifted down, so entry 0 would never reach the older rows by itself.
  if (Frozen.load(std::memory_order_acquire))
    std::fill(RowPrimitiveTypes.begin() + 1, RowPrimitiveTypes.end(), RowPrimitiveTypes[0]);
}

float GainForShift(int position) {
  return static_cast<float>(std::exp(position * kGainPerStep));
}

int ShiftForGain(float gain) {
  // Inverse of GainForShift, rounded: gain 2 gives 0.6931 / 0.1513 = 4.58, so shift 5. The gain
  // must be above zero to have a finite logarithm.
  return static_cast<int>(std::lround(std::log(static_cast<double>(gain)) / kGainPerStep));
}

uint32_t ColumnColour(float s) {
  const uint32_t c = ColourStep(s);
  // For s = 1, c is 40 and the result is 0xFF2800D7.
  return 0xFF000000u | (c << 16) | (255u - c);
}

uint32_t SurfaceColour(float s) {
  const uint32_t c = ColourStep(s);
  return 0xFF000000u | ((255u - c) << 16) | (c << 8);
}

float SpectrumState::ScaleLevel(int32_t level) const {
  if (LogAmplitude) {
    // At gain 1, level 8192 gives b = 0.5 and a result of about 7.22; level 16384 already reaches
    // the top, 8.5.
    float b = static_cast<float>(static_cast<double>(LevelGain) * level / 16384.0);
    // The lower bound keeps the logarithm finite for level 0, and log(0.01) * 1.84 + 8.5 leaves
    // 0.0265, still positive.
    if (b > 1.0f)
      b = 1.0f;
    else if (b < 0.01)
      b = 0.01f;
    return static_cast<float>(std::log(static_cast<double>(b)) * 1.84 + 8.5);
  }
  float v = static_cast<float>(static_cast<double>(level) * LevelGain);
  if (v > 16384.0f)
    v = 16384.0f;
  return static_cast<float>(v * 0.001 + 0.1);
}

SpectrumState::SpectrumState()
    : SampleBufferBytes(kSampleCount * static_cast<int32_t>(sizeof(int16_t))),
      SampleBuffer(new int16_t[kSampleCount]()) {
  // Made in the body because SpectrumFFT is declared before SampleBuffer, so in the initializer
  // list it would be built before the buffer exists.
  SpectrumFFT = std::make_unique<TFastFT>(SampleBuffer.get(), kSampleCount);
}

// Members are destroyed in reverse order of declaration, which would free the buffer before the
// transform; the explicit resets turn that round.
SpectrumState::~SpectrumState() {
  // The transform, then the buffer it reads.
  SpectrumFFT.reset();
  SampleBuffer.reset();
}

void SpectrumState::ResetHistory() {
  SpectrumHistory.fill(0);
  const double now =
      static_cast<double>(blocksArrived_.load(std::memory_order_relaxed)) * kBlockSeconds;
  // Rows older than the first block get negative times, so RowAge still grows evenly with age.
  for (size_t age = 0; age < RowTimes.size(); ++age)
    RowTimes[age] = now - static_cast<double>(age) * kBlockSeconds;
  SelectPrimitiveType();
  std::fill(RowPrimitiveTypes.begin() + 1, RowPrimitiveTypes.end(), RowPrimitiveTypes[0]);
}

uint32_t SpectrumState::ColumnCell(int32_t band, int32_t age, float& height) const {
  const float s = ScaleLevel(Level(band, age));
  height = ShowSurface ? static_cast<float>(static_cast<double>(HeightScale) * (s + 0.2))
                       : HeightScale * s;
  if (!UseColors)
    return kCellGrey;
  return ColumnColour(s);
}

uint32_t SpectrumState::SurfaceCell(int32_t band, int32_t age, float& height) const {
  // 0.1 is also what the linear scale gives for level 0.
  const float s = (age == 0 && !ShowColumns) ? 0.1f : ScaleLevel(Level(band, age));
  height = s * HeightScale;
  if (!UseColors)
    return kCellGrey;
  return SurfaceColour(s);
}

void SpectrumState::BlockArrived(const void* data, uint32_t recorderBytesTotal) {
  if (Frozen.load(std::memory_order_acquire)) {
    // Counting goes on so that, after a freeze, the next row's time includes the sound that was
    // left out.
    blocksArrived_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  StoreBlock(data);
  if (recorderBytesTotal > kBannerBytes)
    ShowBanner.store(false, std::memory_order_relaxed);
}

void SpectrumState::StoreBlock(const void* data) {
  std::lock_guard lock(sampleLock_);
  int16_t* buffer = SampleBuffer.get();
  // The old block must be moved before the new one overwrites it.
  std::memcpy(buffer + kSampleCount / 2, buffer, kBlockBytes);
  std::memcpy(buffer, data, kBlockBytes);
  blocksArrived_.fetch_add(1, std::memory_order_relaxed);
}

void SpectrumState::DataReady() {
  if (!RecorderExists() || (!FrameDrawn && FramesDrawn()))
    return;
  // Later calls make no row until FrameDrawn is set again, unless FramesDrawn is false.
  FrameDrawn = false;
  PollMouse();
  if (!Frozen.load(std::memory_order_acquire))
    MakeNewRow();
  // Runs while frozen too, so changed gain or height settings still reach the surface.
  if (ShowSurface)
    FillSurface();
}

void SpectrumState::MakeNewRow() {
  bool loaded;
  {
    // The lock covers only the loading of the input, so the capture thread never waits for the
    // transform.
    std::lock_guard lock(sampleLock_);
    loaded = SpectrumFFT->LoadInput(0);
  }
  if (loaded)
    SpectrumFFT->Transform();
  // Must come before the new time and levels are written, since both overwrite age 0.
  ShiftHistory();
  RowTimes[0] = static_cast<double>(blocksArrived_.load(std::memory_order_relaxed)) * kBlockSeconds;
  StoreNewestRow();
  if (AutoLevel) {
    int32_t loudest = 0;
    for (int32_t band = 0; band < GridBands; ++band)
      loudest = std::max<int32_t>(loudest, Level(band, 0));
    // The new gain applies to every row on display, not just this one.
    LevelGain = levelFollower_.AddRow(loudest, LogAmplitude);
    LevelGainFollowed();
  }
}

FrequencyAxis SpectrumState::AxisInUse() const {
  FrequencyAxis axis;
  // GridBands is 0 before the first SetGridSize, hence the minimum of one band.
  axis.Set(LogFrequency, StartBin, std::max(GridBands, 1));
  return axis;
}

void SpectrumState::SetAutoLevel(bool on) {
  // Only a change from off to on restarts the follower; switching on twice keeps its state.
  if (on && !AutoLevel)
    levelFollower_.Start(LevelGain);
  AutoLevel = on;
}

void SpectrumState::ShiftHistory() {
  // With fewer than two rows (before the first SetGridSize the grid has none)
  // there is nothing to move.
  if (GridRows < 2)
    return;
  // Within a band the ages are contiguous, so moving ages 0 .. GridRows - 2 up
  // by one is one overlapping move per band.
  const auto moved = static_cast<size_t>(GridRows - 1);
  // Entry 0 keeps its value, so the new row inherits the current primitive type.
  std::memmove(&RowPrimitiveTypes[1], &RowPrimitiveTypes[0], moved * sizeof(int32_t));
  std::memmove(&RowTimes[1], &RowTimes[0], moved * sizeof(double));
  for (int32_t band = 0; band < GridBands; ++band) {
    int16_t* levels = &SpectrumHistory[static_cast<size_t>(band * kHistoryRows)];
    std::memmove(levels + 1, levels, moved * sizeof(int16_t));
  }
}

void SpectrumState::StoreNewestRow() {
  if (GridBands < 1)
    return;
  // The axis is set up again only when one of its three settings has changed.
  if (!axis_.Matches(LogFrequency, StartBin, GridBands))
    axis_.Set(LogFrequency, StartBin, GridBands);
  const FFTComplex* bins = SpectrumFFT->Output.data();
  for (int32_t j = 0; j < GridBands; ++j) {
    const double magnitude = axis_.BandMagnitude(j, bins);
    // Only bin 0 or N/2 of full-scale input can reach 32768; keep it in range
    // rather than let it wrap negative.
    SpectrumHistory[static_cast<size_t>(j * kHistoryRows)] =
        static_cast<int16_t>(std::min(RoundHalfEven(magnitude), kMaxLevel));
  }
}

void SpectrumState::ClearSampleBuffer() {
  std::lock_guard lock(sampleLock_);
  std::memset(SampleBuffer.get(), 0, static_cast<size_t>(SampleBufferBytes));
}

float SpectrumState::DistanceOffsetFor(int32_t bands) {
  // 16 bands give 4.608, 32 give 20.48 and 64 give 49.152.
  const double k = bands == 16 ? 0.018 : bands == 64 ? 0.012 : 0.02;
  return static_cast<float>(static_cast<double>(bands) * bands * k);
}

void SpectrumState::SetGridSize(int32_t bands, int32_t rows) {
  bands = std::clamp(bands, kMinGridSize, kHistoryBands);
  rows = std::clamp(rows, kMinGridSize, kHistoryRows);

  ResetHistory();
  ClearSampleBuffer();
  DistanceOffset = DistanceOffsetFor(bands);
  GridBands = bands;
  GridRows = rows;

  // Asked once, so that attaching always matches detaching.
  const bool recording = RecorderExists();
  if (recording)
    DetachBlockHandler();
  BuildSurface();
  if (recording)
    AttachBlockHandler();
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// SpectrumState, the main window's part that turns sound blocks into rows of
// the spectrum history grid and grid cells into heights and colours: the
// grid of band levels and the settings that shape them.
//
// Each state is its own: the main window's is the live picture's, a video
// render keeps another.
//
// Threads: BlockArrived runs on the capture thread; every other member
// function and every member belongs to the GUI thread. Shared between the
// two:
// - Frozen (atomic): written on the GUI thread, read by both.
// - ShowBanner (atomic): cleared by BlockArrived, read and set on the GUI
//   thread.
// - the contents of SampleBuffer (under sampleLock_): BlockArrived writes
//   them, the FFT's input pass and ClearSampleBuffer on the GUI thread read
//   and zero them. The pointer itself is set once by the constructor.
// - the count of blocks arrived (atomic): BlockArrived and StoreBlock add
//   to it, MakeNewRow and ResetHistory read it.
// Everything else BlockArrived reads is set before the recorder starts.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/FastFT.h"
#include "audio/FrequencyAxis.h"
#include "audio/LevelFollower.h"

namespace zorvane {

inline constexpr int32_t kHistoryBands = 64;
inline constexpr int32_t kHistoryRows = 64;
inline constexpr int32_t kMinGridSize = 2;

// The level multiplier of a level shift (the detector window's track bar):
// e^(0.1513 x position), 1.1633 a step.
float GainForShift(int position);
// The shift whose multiplier is nearest `gain`, not bounded by any track bar.
int ShiftForGain(float gain);

// Packed colour of a cell when colours are off.
inline constexpr uint32_t kCellGrey = 0xFF808080u;

// The packed colours of a displayed value s: a column's blue when quiet to
// red when loud, a surface vertex's red when quiet to green when loud.
uint32_t ColumnColour(float s);
uint32_t SurfaceColour(float s);

class SpectrumState {
 public:
  static constexpr int32_t kSampleCount = 4096;     // two blocks of 2048
  static constexpr int32_t kBlockBytes = 4096;      // one recorder buffer
  static constexpr uint32_t kBannerBytes = 882000;  // 10 s of 44.1 kHz mono 16-bit
  // The sound one block holds: 2048 samples at 44100 Hz, 46.4 ms.
  static constexpr double kBlockSeconds = (kBlockBytes / 2) / kSampleRateHz;

  // Allocates SampleBuffer (zeroed) and SpectrumFFT over it. GUI thread.
  SpectrumState();
  virtual ~SpectrumState();

  SpectrumState(const SpectrumState&) = delete;
  SpectrumState& operator=(const SpectrumState&) = delete;

  // 64 blocks of 64 levels: entry band * 64 + age, age 0 the newest row. A
  // level is the rounded magnitude of one FFT bin, 0 .. 32767.
  std::array<int16_t, kHistoryBands * kHistoryRows> SpectrumHistory{};
  // Primitive type of each history row (1 point list, 3 line strip, 5
  // triangle strip), entry 0 the newest; shifted together with the grid.
  std::array<int32_t, kHistoryRows> RowPrimitiveTypes{};
  // Multiplier of every level before scaling (1.0 at start).
  float LevelGain = 1.0f;
  // Multiplier of every column and surface height (1.0 at start).
  float HeightScale = 1.0f;
  // While set, no sound enters the sample buffer and no row enters the grid.
  // Written on the GUI thread, read on both.
  std::atomic<bool> Frozen{false};
  // Levels are shown on a logarithmic scale.
  bool LogAmplitude = false;
  // FFT bin that feeds band 0 (2 at start, the detector window's start).
  int32_t StartBin = 2;

  // The level of one cell of the grid.
  int16_t Level(int32_t band, int32_t age) const {
    return SpectrumHistory[static_cast<size_t>(band * kHistoryRows + age)];
  }
  // The displayed value of one level: logarithmic 0.0265 .. 8.5 or linear
  // 0.1 .. 16.484, as LogAmplitude says, after LevelGain.
  float ScaleLevel(int32_t level) const;
  // Entry 0 of RowPrimitiveTypes from the renderer state window's primitive
  // choice, item 0 point, 1 line, 2 triangle (any other item leaves it);
  // while frozen every row takes it at once.
  void SelectRowPrimitiveType(int32_t item);

  // Clears the whole grid and re-seeds RowPrimitiveTypes from the renderer
  // state choice (SelectPrimitiveType), entry 0 into all 64. The empty rows
  // take the times they would have had at one row a block.
  void ResetHistory();

  // How long before the newest row the row of `age` was made, in seconds of
  // sound (RowTimes).
  double RowAge(int32_t age) const { return RowTimes[0] - RowTimes[static_cast<size_t>(age)]; }

  // Height (out) and packed colour of one column: blue when quiet, red when
  // loud; 0.2 higher while the surface is shown with it.
  uint32_t ColumnCell(int32_t band, int32_t age, float& height) const;
  // Height (out) and packed colour of one surface vertex: red when quiet,
  // green when loud; the newest row lies flat while the columns are hidden.
  uint32_t SurfaceCell(int32_t band, int32_t age, float& height) const;

  // Capture thread. Takes one full block of kBlockBytes bytes of 16-bit
  // samples: unless frozen, the previous block moves to the second half of
  // SampleBuffer and this one fills the first. recorderBytesTotal is the
  // recorder's byte count so far; past kBannerBytes the banner goes away.
  void BlockArrived(const void* data, uint32_t recorderBytesTotal);
  // The sample step of BlockArrived alone, frozen or not: the previous
  // block to the second half, this one into the first. Any one thread at a
  // time against the GUI thread's reads (the video render feeds its own
  // state from the GUI thread).
  void StoreBlock(const void* data);

  // Handler of the recorder's data message: at most one new row per presented
  // frame (FrameDrawn) while frames are drawn (FramesDrawn), then the mouse
  // poll, the FFT and the new row unless frozen, and the surface refill
  // (FillSurface) while it is shown.
  void DataReady();

  // The new-row step alone: FFT over SampleBuffer, shift of the grid,
  // RowPrimitiveTypes and RowTimes by one row, the newest row's time from the
  // blocks arrived so far, the newest row from the bins StartBin ..
  // StartBin + GridBands - 1 (or, on the logarithmic frequency axis, from
  // the bands between the start frequency and 20 kHz); then, with the
  // automatic level on, LevelGain follows the new row.
  void MakeNewRow();

  // The frequency axis: linear (one bin a band, the start state) or
  // logarithmic up to 20 kHz. Takes effect with the next row.
  void SetLogFrequency(bool on) { LogFrequency = on; }
  // The bands as the next row will take them from the bins.
  FrequencyAxis AxisInUse() const;
  // The automatic level on or off; on, it starts from the LevelGain now.
  void SetAutoLevel(bool on);

  // Refills the surface mesh drawn over the grid from SurfaceCell. The mesh
  // is the drawing side's (scene/draw/SpectrumSurface.h); a state without
  // one has nothing to refill.
  virtual void FillSurface() {}

  // Changes the grid in use to bands x rows (each 2 .. 64; values outside are
  // clamped), clears it and the sample buffer and builds a new surface
  // (BuildSurface).
  void SetGridSize(int32_t bands, int32_t rows);

  // Zeroes SampleBuffer (under the lock BlockArrived takes).
  void ClearSampleBuffer();

  // Camera distance added for the grid size, set by SetGridSize.
  static float DistanceOffsetFor(int32_t bands);

  // Members of the main window that the grid operations use.
  std::unique_ptr<TFastFT> SpectrumFFT;
  bool FrameDrawn = false;
  std::atomic<bool> ShowBanner{false};
  float DistanceOffset = 0.0f;
  int32_t SampleBufferBytes = 0;
  std::unique_ptr<int16_t[]> SampleBuffer;  // newest block first, then the one before
  int32_t GridBands = 0;
  int32_t GridRows = 0;
  bool UseColors = false;
  bool ShowSurface = false;
  bool ShowColumns = false;
  bool LogFrequency = false;
  bool AutoLevel = false;
  // The time of each row's newest block, in seconds of sound since this
  // state was made (every block counts, also those a freeze kept out of the
  // picture), entry 0 the newest row; shifted with the grid. Rows are made at
  // most one per presented frame, so they lie one block apart or more.
  std::array<double, kHistoryRows> RowTimes{};

 protected:
  // What the main window adds around these steps. All on the GUI thread.
  // Whether a recorder runs; DataReady does nothing without one.
  virtual bool RecorderExists() const { return false; }
  // Whether frames are drawn to wait for. While the picture is off the
  // screen none is: every block makes its row, so the picture is current
  // when it comes back.
  virtual bool FramesDrawn() const { return true; }
  // The mouse poll that DataReady runs while capture goes on.
  virtual void PollMouse() {}
  // The renderer state window's primitive-type choice: sets entry 0 of
  // RowPrimitiveTypes (and while frozen all entries).
  virtual void SelectPrimitiveType() {}
  // Detach / re-attach the recorder's data event around a grid-size change;
  // DetachBlockHandler returns only once no BlockArrived is running.
  virtual void DetachBlockHandler() {}
  virtual void AttachBlockHandler() {}
  // The automatic level has just set LevelGain.
  virtual void LevelGainFollowed() {}
  // The grid size has changed (SetGridSize, with the recorder's data event
  // detached): a new surface mesh of GridBands x GridRows, filled, where one
  // is drawn.
  virtual void BuildSurface() {}

 private:
  void ShiftHistory();
  void StoreNewestRow();

  FrequencyAxis axis_;
  LevelFollower levelFollower_;
  std::atomic<int64_t> blocksArrived_{0};
  // Guards SampleBuffer between BlockArrived and the FFT's input pass.
  std::mutex sampleLock_;
};

}  // namespace zorvane

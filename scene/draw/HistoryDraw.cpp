// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/HistoryDraw.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "scene/Columns.h"
#include "scene/D3DColorPlane.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {

namespace {

// The depth of the row of `age` in a grid of `rows`, as DrawColumns places
// it.
float RowDepth(int32_t age, int32_t rows) {
  return static_cast<float>(age) - GridCentreOffset(rows);
}

// Whether a z is the row depth plus an offset the shader adds back exactly.
bool OffsetExact(float z, float depth) {
  return depth + (z - depth) == z;
}

// The history goes into a ring of rows when every surface point's depth is
// its row's plus an exact offset (rows of any primitive types: the batch
// draws the ring by places, and so in the order drawing it anew would). The
// plane's fill gives all points of a row one z, so the first point of each
// row stands for its row.
bool RingFits(const TD3DColorPlane* surface, int32_t rows, int32_t bands) {
  if (rows < 2 || bands < 1 || rows > kMostBatchRows)
    return false;
  if (surface == nullptr)
    return true;
  const TD3DColorPlane& plane = *surface;
  if (plane.Height != rows || plane.Width != bands)
    return false;
  for (int32_t s = 0; s + 1 < rows; ++s) {
    const ColorVertex* strip = plane.Strip(s);
    if (!OffsetExact(strip[0].z, RowDepth(s, rows)) || !OffsetExact(strip[1].z, RowDepth(s, rows)))
      return false;
  }
  return true;
}

// The ring as the key of the part in the device's kept buffers left it: the
// slot of the newest row then, and the rows' times and primitive types.
struct KeptRing {
  int32_t rows = 0, newest = 0;
  const unsigned char* times = nullptr;
  const unsigned char* types = nullptr;
  const unsigned char* key = nullptr;
  size_t keyBytes = 0;
};

KeptRing ReadKeptRing(const D3DDevice& device) {
  size_t bytes = 0;
  const unsigned char* key = device.KeptKey(bytes);
  KeptRing ring;
  if (key == nullptr || bytes < 1 + 2 * sizeof(int32_t) || key[0] != 1)
    return ring;
  std::memcpy(&ring.rows, key + 1, sizeof ring.rows);
  std::memcpy(&ring.newest, key + 1 + sizeof(int32_t), sizeof ring.newest);
  if (ring.rows < 2 || ring.rows > kHistoryRows || ring.newest < 0 || ring.newest >= ring.rows ||
      bytes < 1 + 2 * sizeof(int32_t) +
                  (sizeof(double) + sizeof(int32_t)) * static_cast<size_t>(ring.rows))
    return KeptRing{};
  ring.times = key + 1 + 2 * sizeof(int32_t);
  ring.types = ring.times + sizeof(double) * static_cast<size_t>(ring.rows);
  ring.key = key;
  ring.keyBytes = bytes;
  return ring;
}

// The slot of the newest row: the kept ring's, moved on by as many rows as
// the history moved since (every row keeps its time as it moves), so that
// the rows still in the history stay in their slots.
int32_t NewestSlot(const KeptRing& kept, const SpectrumState& state, int32_t rows) {
  if (kept.rows != rows)
    return 0;
  for (int32_t moved = 0; moved < rows; ++moved)
    if (std::memcmp(&state.RowTimes[static_cast<size_t>(moved)], kept.times,
                    sizeof(double) * static_cast<size_t>(rows - moved)) == 0)
      return (kept.newest + moved) % rows;
  return kept.newest;
}

// Which slots hold a row whose columns the kept part has as they would be
// drawn now: the key's settings are the kept key's, and so are the row's
// primitive type and levels, wherever its age was.
using SlotFlags = std::array<bool, kHistoryRows>;
SlotFlags ColumnsKept(const HistoryKey& key, const KeptRing& kept, const SpectrumState& state,
                      int32_t rows, int32_t bands, int32_t newest) {
  SlotFlags same{};
  if (kept.key == nullptr || kept.rows != rows || kept.keyBytes != key.Bytes() ||
      key.LevelsAt() == 0)
    return same;
  const auto* now = static_cast<const unsigned char*>(key.Data());
  if (std::memcmp(now + key.SettingsAt(), kept.key + key.SettingsAt(),
                  key.SettingsEnd() - key.SettingsAt()) != 0)
    return same;
  const auto level = [&](const unsigned char* k, int32_t band, int32_t age) {
    int16_t value;
    std::memcpy(&value,
                k + key.LevelsAt() + sizeof(int16_t) * static_cast<size_t>(band * rows + age),
                sizeof value);
    return value;
  };
  for (int32_t slot = 0; slot < rows; ++slot) {
    const int32_t age = (newest - slot + rows) % rows, was = (kept.newest - slot + rows) % rows;
    bool all =
        std::memcmp(&state.RowPrimitiveTypes[static_cast<size_t>(age)],
                    kept.types + sizeof(int32_t) * static_cast<size_t>(was), sizeof(int32_t)) == 0;
    for (int32_t band = 0; band < bands && all; ++band)
      all = level(now, band, age) == level(kept.key, band, was);
    same[static_cast<size_t>(slot)] = all;
  }
  return same;
}

// The ring: every row in its slot, the columns of each slot and then the
// surface strip that joins its row to the next older one, each drawn oldest
// first, all columns before all strips (their places count on from the
// columns', since without culling both can share a run). The oldest slot's
// strip, which would join the oldest row to the newest, is a stand-in that
// is never drawn.
void DrawRing(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
              const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
              Vertex* columnVertices, int32_t newest, const SlotFlags& columnsKept) {
  const int32_t rows = state.GridRows, bands = state.GridBands;
  auto ageOf = [&](int32_t slot) { return (newest - slot + rows) % rows; };
  // Set before any draw, whichever row is drawn first (a kept row sets none).
  device.SetMaterial(surfaceMaterial);
  if (state.ShowColumns) {
    device.SetRenderState(D3DRENDERSTATE_CULLMODE,
                          controls.Transparency ? D3DCULL_NONE : D3DCULL_CCW);
    device.SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device.SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    const float bandOffset = GridCentreOffset(bands);
    const BandOrder order = ColumnBandOrder(controls.TurnKnob, bands);
    for (int32_t slot = 0; slot < rows; ++slot) {
      const int32_t age = ageOf(slot);
      device.KeptRow(slot, RowDepth(age, rows), rows - 1 - age);
      if (columnsKept[static_cast<size_t>(slot)] && device.RepeatKeptRow())
        continue;
      for (int32_t band = order.first;; band += order.step) {
        float height;
        const uint32_t colour = state.ColumnCell(band, age, height);
        DrawColumn(device, SwapRedBlue(colour), static_cast<float>(band) - bandOffset, 0.0f, height,
                   state.RowPrimitiveTypes[static_cast<size_t>(age)], controls.WidthKnob,
                   columnVertices);
        if (band == order.last)
          break;
      }
    }
  }
  device.SetMaterial(surfaceMaterial);
  if (surface == nullptr)
    return;
  device.SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  device.SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  const TD3DColorPlane& plane = *surface;
  std::array<ColorVertex, 2 * kHistoryBands> strip;
  const auto count = static_cast<size_t>(plane.StripVertexCount());
  for (int32_t slot = 0; slot < rows; ++slot) {
    const int32_t age = ageOf(slot);
    const bool drawn = age <= rows - 2;
    const int32_t s = drawn ? age : rows - 2;
    const float depth = RowDepth(s, rows);
    std::copy_n(plane.Strip(s), count, strip.begin());
    for (size_t i = 0; i < count; ++i)
      strip[i].z -= depth;
    device.KeptRow(slot, RowDepth(age, rows), drawn ? rows + rows - 2 - age : -1);
    device.DrawPrimitive(state.RowPrimitiveTypes[static_cast<size_t>(s)], D3DFVF_COLORVERTEX,
                         strip.data(), static_cast<uint32_t>(count), 0);
  }
}

}  // namespace

void HistoryKey::Put(const void* data, size_t bytes) {
  assert(size_ + bytes <= bytes_.size());
  std::memcpy(bytes_.data() + size_, data, bytes);
  size_ += bytes;
}

template <class T>
void HistoryKey::Put(const T& value) {
  Put(&value, sizeof value);
}

HistoryKey::HistoryKey(const SpectrumState& state, const TD3DColorPlane* surface,
                       const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
                       int32_t newestSlot) {
  const int32_t rows = std::clamp(state.GridRows, 0, kHistoryRows);
  const int32_t bands = std::clamp(state.GridBands, 0, kHistoryBands);
  // The ring first, where the next frame reads it back (ReadKeptRing); the
  // row types move with the rows there, else they are settings.
  const bool ring = newestSlot >= 0;
  const size_t typeBytes = sizeof(int32_t) * static_cast<size_t>(rows);
  Put(static_cast<uint8_t>(ring));
  if (ring) {
    Put(rows);
    Put(newestSlot);
    Put(state.RowTimes.data(), sizeof(double) * static_cast<size_t>(rows));
    Put(state.RowPrimitiveTypes.data(), typeBytes);
  }
  settingsAt_ = size_;
  Put(rows);
  if (!ring)
    Put(state.RowPrimitiveTypes.data(), typeBytes);
  Put(surfaceMaterial);
  Put(static_cast<uint8_t>(state.ShowColumns));
  Put(static_cast<uint8_t>(state.ShowSurface));
  Put(static_cast<uint8_t>(surface != nullptr));
  if (state.ShowColumns) {
    // ColumnCell and DrawColumns read these.
    Put(bands);
    Put(static_cast<uint8_t>(state.UseColors));
    Put(static_cast<uint8_t>(state.LogAmplitude));
    Put(static_cast<uint8_t>(controls.Transparency));
    Put(static_cast<uint8_t>(ColumnBandOrder(controls.TurnKnob, bands).step));
    Put(controls.WidthKnob);
    Put(state.LevelGain);
    Put(state.HeightScale);
  }
  settingsEnd_ = size_;
  if (surface)
    Put(surface->Version());
  if (!state.ShowColumns)
    return;
  levelsAt_ = size_;
  for (int32_t band = 0; band < bands; ++band)
    Put(&state.SpectrumHistory[static_cast<size_t>(band * kHistoryRows)],
        sizeof(int16_t) * static_cast<size_t>(rows));
}

void DrawHistory(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
                 const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
                 Vertex* columnVertices) {
  const bool ring = RingFits(surface, state.GridRows, state.GridBands);
  const KeptRing kept = ReadKeptRing(device);
  const int32_t newest = ring ? NewestSlot(kept, state, state.GridRows) : -1;
  const HistoryKey key(state, surface, controls, surfaceMaterial, newest);
  if (device.DrawKept(key.Data(), key.Bytes()))
    return;
  if (ring) {
    // Read before BeginKept replaces the kept key.
    const SlotFlags columnsKept =
        ColumnsKept(key, kept, state, state.GridRows, state.GridBands, newest);
    device.BeginKept(key.Data(), key.Bytes());
    DrawRing(device, state, surface, controls, surfaceMaterial, columnVertices, newest,
             columnsKept);
  } else {
    device.BeginKept(key.Data(), key.Bytes());
    if (state.ShowColumns)
      DrawColumns(device, state, controls, columnVertices);
    device.SetMaterial(surfaceMaterial);
    if (surface)
      DrawSurface(device, *surface, state);
  }
  device.EndKept();
}

}  // namespace zorvane

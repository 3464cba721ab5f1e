// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/HistoryDraw.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "scene/Columns.h"
#include "scene/D3DColorPlane.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {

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
                       const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial) {
  const int32_t rows = std::clamp(state.GridRows, 0, kHistoryRows);
  const int32_t bands = std::clamp(state.GridBands, 0, kHistoryBands);
  Put(rows);
  Put(state.RowPrimitiveTypes.data(), sizeof(int32_t) * static_cast<size_t>(rows));
  Put(surfaceMaterial);
  Put(static_cast<uint8_t>(state.ShowColumns));
  Put(static_cast<uint8_t>(state.ShowSurface));
  Put(static_cast<uint8_t>(surface != nullptr));
  if (surface)
    Put(surface->Version());
  if (!state.ShowColumns)
    return;
  // ColumnCell and DrawColumns read these.
  Put(bands);
  Put(static_cast<uint8_t>(state.UseColors));
  Put(static_cast<uint8_t>(state.LogAmplitude));
  Put(static_cast<uint8_t>(controls.Transparency));
  Put(static_cast<uint8_t>(ColumnBandOrder(controls.TurnKnob, bands).step));
  Put(controls.WidthKnob);
  Put(state.LevelGain);
  Put(state.HeightScale);
  for (int32_t band = 0; band < bands; ++band)
    Put(&state.SpectrumHistory[static_cast<size_t>(band * kHistoryRows)],
        sizeof(int16_t) * static_cast<size_t>(rows));
}

void DrawHistory(D3DDevice& device, const SpectrumState& state, const TD3DColorPlane* surface,
                 const SceneControls& controls, const D3DMATERIAL7& surfaceMaterial,
                 Vertex* columnVertices) {
  const HistoryKey key(state, surface, controls, surfaceMaterial);
  if (device.DrawKept(key.Data(), key.Bytes()))
    return;
  device.BeginKept(key.Data(), key.Bytes());
  if (state.ShowColumns)
    DrawColumns(device, state, controls, columnVertices);
  device.SetMaterial(surfaceMaterial);
  if (surface)
    DrawSurface(device, *surface, state);
  device.EndKept();
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/DrawBatch.h"

#include <cstring>
#include <type_traits>

#include "platform/d3d/StripIndices.h"

namespace zorvane {

namespace {

void CopyColour(const D3DCOLORVALUE& c, float* out, int channels) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  if (channels == 4)
    out[3] = c.a;
}

}  // namespace

bool ListModeOf(int32_t primitiveType, GLenum& mode) {
  switch (primitiveType) {
    case D3DPT_POINTLIST:
      mode = GL_POINTS;
      return true;
    case D3DPT_LINESTRIP:
      mode = GL_LINES;
      return true;
    case D3DPT_TRIANGLESTRIP:
      mode = GL_TRIANGLES;
      return true;
    default:
      return false;
  }
}

// Converts the caller's vertices into batch vertices with the colours the
// material sources choose: a vertex colour where the source names one the
// vertex has, the material otherwise; unlit, the vertex's diffuse colour or
// opaque white.
template <class V>
void DrawBatch::Record(const V* v, uint32_t count, bool hasColours, const RenderStates& states,
                       const D3DMATERIAL7& material) {
  const bool lit = states.lighting != 0;
  const uint32_t diffuseSource = states.diffuseSource, ambientSource = states.ambientSource;
  float diffuse[4], ambient[3];
  const bool diffuseFromVertex = !lit || (hasColours && diffuseSource != D3DMCS_MATERIAL);
  const bool ambientFromVertex = lit && hasColours && ambientSource != D3DMCS_MATERIAL;
  if (!diffuseFromVertex)
    CopyColour(material.diffuse, diffuse, 4);
  if (!ambientFromVertex)
    CopyColour(material.ambient, ambient, 3);
  if (!lit && !hasColours) {
    diffuse[0] = diffuse[1] = diffuse[2] = diffuse[3] = 1.0f;
  }

  BatchVertex* out = vertices_.Grow(count);
  for (uint32_t i = 0; i < count; ++i) {
    const V& s = v[i];
    BatchVertex& d = out[i];
    d.x = s.x;
    d.y = s.y;
    d.z = s.z;
    d.nx = s.nx;
    d.ny = s.ny;
    d.nz = s.nz;
    if constexpr (std::is_same_v<V, ColorVertex>) {
      if (diffuseFromVertex) {
        const uint32_t c = (!lit || diffuseSource == D3DMCS_COLOR1) ? s.diffuse : s.specular;
        UnpackColour(c, d.diffuse, 4);
      } else {
        std::memcpy(d.diffuse, diffuse, sizeof diffuse);
      }
      if (ambientFromVertex)
        UnpackColour(ambientSource == D3DMCS_COLOR1 ? s.diffuse : s.specular, d.ambient, 3);
      else
        std::memcpy(d.ambient, ambient, sizeof ambient);
    } else {
      std::memcpy(d.diffuse, diffuse, sizeof diffuse);
      std::memcpy(d.ambient, ambient, sizeof ambient);
    }
  }
}

void DrawBatch::Add(int32_t primitiveType, GLenum mode, uint32_t format, const void* vertices,
                    uint32_t count, const Pipeline& current, const D3DMATERIAL7& material) {
  const auto first = static_cast<GLint>(vertices_.size);
  if (format == D3DFVF_VERTEX)
    Record(static_cast<const Vertex*>(vertices), count, false, current.states, material);
  else
    Record(static_cast<const ColorVertex*>(vertices), count, true, current.states, material);

  UseRun(primitiveType, mode, current);
  const size_t before = indices_.size;
  AppendIndices(primitiveType, static_cast<GLuint>(first), count);
  runs_.back().indexCount += indices_.size - before;
  std::fill_n(slots_.Grow(count), count, static_cast<float>(slot_));
  if (!rows_)
    return;
  const size_t run = runs_.size() - 1;
  if (segments_.empty() || segments_.back().run != run || segments_.back().slot != slot_ ||
      segments_.back().place != place_ || segments_.back().repeatedInPlace)
    segments_.push_back({run, slot_, place_, before, 0, static_cast<size_t>(first), 0, false});
  segments_.back().indexCount += indices_.size - before;
  segments_.back().vertexCount += count;
}

void DrawBatch::SetRow(int32_t slot, float depth, int32_t place) {
  if (slot >= kMostBatchRows)
    return;
  slot_ = std::max(slot, -1);
  place_ = place;
  rows_ = true;
  if (slot_ >= 0)
    rowDepths_[slot_] = depth;
}

void DrawBatch::DrawnRanges(size_t run, std::vector<IndexRange>& out) const {
  out.clear();
  const BatchRun& r = runs_[run];
  const auto first = std::lower_bound(
      segments_.begin(), segments_.end(), run,
      [](const BatchSegment& segment, size_t value) { return segment.run < value; });
  auto end = first;
  while (end != segments_.end() && end->run == run)
    ++end;
  if (first == end) {
    out.push_back({r.firstIndex, r.indexCount});
    return;
  }
  // Draws of the run made before its first row come first.
  if (first->firstIndex > r.firstIndex)
    out.push_back({r.firstIndex, first->firstIndex - r.firstIndex});
  order_.assign(first, end);
  std::stable_sort(order_.begin(), order_.end(),
                   [](const BatchSegment& a, const BatchSegment& b) { return a.place < b.place; });
  for (const BatchSegment& s : order_) {
    if (s.place < 0 || s.indexCount == 0)
      continue;
    if (!out.empty() && out.back().first + out.back().count == s.firstIndex)
      out.back().count += s.indexCount;
    else
      out.push_back({s.firstIndex, s.indexCount});
  }
}

BatchVertex DrawBatch::Resolved(size_t vertex) const {
  BatchVertex v = vertices_.storage[vertex];
  const float slot = slots_.storage[vertex];
  if (slot >= 0.0f)
    v.z = rowDepths_[static_cast<size_t>(slot)] + v.z;
  return v;
}

void DrawBatch::UseRun(int32_t primitiveType, GLenum mode, const Pipeline& current) {
  if (pipelineChanged_ || pipelines_.empty()) {
    if (pipelines_.empty() || !(pipelines_.back() == current))
      pipelines_.push_back(current);
    pipelineChanged_ = false;
  }
  const size_t pipeline = pipelines_.size() - 1;
  if (runs_.empty() || runsEnded_ || runs_.back().primitiveType != primitiveType ||
      runs_.back().pipeline != pipeline)
    runs_.push_back({primitiveType, mode, pipeline, indices_.size, 0});
  runsEnded_ = false;
}

bool DrawBatch::Repeat(const DrawBatch& from, const Pipeline& current) {
  const size_t index = segments_.size();
  if (!rows_ || slot_ < 0 || index >= from.segments_.size())
    return false;
  const BatchSegment& segment = from.segments_[index];
  const BatchRun& run = from.runs_[segment.run];
  // The colours Record chose follow from these states.
  const RenderStates& made = from.pipelines_[run.pipeline].states;
  if (segment.slot != slot_ || made.lighting != current.states.lighting ||
      made.diffuseSource != current.states.diffuseSource ||
      made.ambientSource != current.states.ambientSource)
    return false;
  const size_t first = vertices_.size;
  std::copy_n(from.vertices_.storage.data() + segment.firstVertex, segment.vertexCount,
              vertices_.Grow(segment.vertexCount));
  std::fill_n(slots_.Grow(segment.vertexCount), segment.vertexCount, static_cast<float>(slot_));
  UseRun(run.primitiveType, run.mode, current);
  const size_t before = indices_.size;
  const GLuint* in = from.indices_.storage.data() + segment.firstIndex;
  GLuint* out = indices_.Grow(segment.indexCount);
  const auto shift = static_cast<GLuint>(first - segment.firstVertex);  // wraps as it should
  for (size_t i = 0; i < segment.indexCount; ++i)
    out[i] = in[i] + shift;
  runs_.back().indexCount += segment.indexCount;
  segments_.push_back({runs_.size() - 1, slot_, place_, before, segment.indexCount, first,
                       segment.vertexCount, first == segment.firstVertex});
  return true;
}

void DrawBatch::AppendIndices(int32_t primitiveType, GLuint first, uint32_t count) {
  const size_t n = ListIndexCount(primitiveType, count);
  if (n > 0)
    WriteListIndices(primitiveType, first, count, indices_.Grow(n));
}

void DrawBatch::TakeFrameState(const Pipeline& current) {
  for (Pipeline& p : pipelines_) {
    p.world = current.world;
    p.projection = current.projection;
    p.viewport = current.viewport;
    p.light = current.light;
    p.lightSet = current.lightSet;
    p.lightEnabled = current.lightEnabled;
  }
}

void DrawBatch::Clear() {
  vertices_.size = 0;
  indices_.size = 0;
  slots_.size = 0;
  segments_.clear();
  slot_ = -1;
  place_ = 0;
  rows_ = false;
  pipelines_.clear();
  runs_.clear();
  pipelineChanged_ = true;
  runsEnded_ = false;
}

}  // namespace zorvane

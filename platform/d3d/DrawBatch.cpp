// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/DrawBatch.h"

#include <cstring>
#include <type_traits>

#include "platform/d3d/StripIndices.h"

namespace zorvane {

namespace {

// Collects draws as one vertex array, one index array and the indexed draws to make from them. Add
// converts the vertices, finds the run and, once SetRow has been called, the segment, then appends
// list indices; Repeat takes over a segment of another batch instead. Draws works out the drawing
// order on demand and keeps it until a change drops it. Positions are stored as indices, not
// pointers, because the arrays may move as they grow. A segment repeated in place has no data here
// until FillRepeated copies it.
void CopyColour(const D3DCOLORVALUE& c, float* out, int channels) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  if (channels == 4)
    out[3] = c.a;
}

}  // namespace

// Strips map to list modes because their indices are expanded into separate lines or triangles.
// `mode` is left alone on false.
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
  // Unlit counts as from the vertex even for a format without colours; the material is then
  // skipped and white filled in below.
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
        // Unlit draws take the diffuse colour whatever the source state says; lit ones take
        // specular when the source is D3DMCS_COLOR2.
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
  drawsMade_ = false;
  // Taken before Record grows the array, as the new indices and the segment both count from it.
  const size_t first = vertices_.size;
  if (format == D3DFVF_VERTEX)
    Record(static_cast<const Vertex*>(vertices), count, false, current.states, material);
  else
    Record(static_cast<const ColorVertex*>(vertices), count, true, current.states, material);

  // The run must be settled first, because UseSegment ties the segment to the last run.
  UseRun(primitiveType, mode, current);
  BatchSegment* segment = rows_ ? &UseSegment(first) : nullptr;
  // Read after UseSegment, which may pad the previous segment; that padding must not count as
  // drawn indices.
  const size_t before = indices_.size;
  AppendIndices(primitiveType, static_cast<GLuint>(first), count);
  const size_t added = indices_.size - before;
  runs_.back().indexCount += added;
  std::fill_n(slots_.Grow(count), count, static_cast<float>(slot_));
  if (segment == nullptr)
    return;
  segment->indexCount += added;
  segment->vertexCount += count;
  segment->indexRoom += ListIndexRoom(count);
}

BatchSegment& DrawBatch::UseSegment(size_t firstVertex) {
  const size_t run = runs_.size() - 1;
  // A segment repeated in place is never extended: FillRepeated copies its whole vertex range from
  // the other batch and would overwrite anything added to it.
  if (segments_.empty() || segments_.back().run != run || segments_.back().slot != slot_ ||
      segments_.back().place != place_ || segments_.back().repeatedInPlace) {
    PadSegment();
    segments_.push_back({run, slot_, place_, indices_.size, 0, firstVertex, 0, false, 0});
  }
  return segments_.back();
}

void DrawBatch::PadSegment() {
  if (segments_.empty())
    return;
  const BatchSegment& last = segments_.back();
  const size_t end = last.firstIndex + last.indexRoom;
  // A segment starting at index 100 with room for 30 and 24 written ends at 130, so 6 are added.
  // They name the segment's first vertex, which keeps them within the array. A second call finds
  // the room full and adds nothing.
  if (indices_.size < end) {
    const size_t n = end - indices_.size;
    std::fill_n(indices_.Grow(n), n, static_cast<GLuint>(last.firstVertex));
  }
}

// A slot past the table is ignored, leaving the row set before in force; any negative slot becomes
// -1. Row mode then lasts until Clear.
void DrawBatch::SetRow(int32_t slot, float depth, int32_t place) {
  if (slot >= kMostBatchRows)
    return;
  drawsMade_ = false;
  slot_ = std::max(slot, -1);
  place_ = place;
  rows_ = true;
  if (slot_ >= 0)
    rowDepths_[slot_] = depth;
}

const std::vector<BatchDraw>& DrawBatch::Draws() const {
  if (!drawsMade_)
    MakeDraws();
  drawsMade_ = true;
  return draws_;
}

void DrawBatch::MakeDraws() const {
  draws_.clear();
  drawRanges_.clear();
  // Appends a range to the last draw where it is of the same type and
  // pipeline, else as a draw of its own.
  auto add = [this](size_t run, size_t first, size_t count) {
    const BatchRun& r = runs_[run];
    // Pipelines are matched by index, so states going A, B, A give three entries, and the two A
    // draws stay apart unless place order makes segments of the same entry neighbours.
    if (draws_.empty() || draws_.back().primitiveType != r.primitiveType ||
        draws_.back().pipeline != r.pipeline)
      draws_.push_back({r.primitiveType, r.mode, r.pipeline, run, drawRanges_.size(), 0, 0});
    BatchDraw& draw = draws_.back();
    draw.indexCount += count;
    // Ranges join only where they touch: 100 + 24 does not reach a segment at 130, as padding lies
    // between. The count test keeps a new draw from extending the previous draw's range.
    if (draw.rangeCount > 0 && drawRanges_.back().first + drawRanges_.back().count == first) {
      drawRanges_.back().count += count;
      return;
    }
    drawRanges_.push_back({first, count});
    ++draw.rangeCount;
  };
  // Indices before this point belong to draws made before the first row; a run that continues into
  // the rows is cut off here.
  const size_t rowsFrom = segments_.empty() ? indices_.size : segments_.front().firstIndex;
  for (size_t run = 0; run < runs_.size(); ++run) {
    const BatchRun& r = runs_[run];
    if (r.firstIndex >= rowsFrom)
      break;
    const size_t count = std::min(r.firstIndex + r.indexCount, rowsFrom) - r.firstIndex;
    if (count == 0)
      continue;
    // Without rows each run gets its own draw, even beside one of the same type and pipeline, so
    // that a break made by EndRuns survives.
    if (segments_.empty())
      draws_.push_back({r.primitiveType, r.mode, r.pipeline, run, drawRanges_.size(), 0, 0});
    add(run, r.firstIndex, count);
  }
  if (segments_.empty())
    return;
  // Sorts a copy, since Repeat finds segments by the order they were made. The stable sort keeps
  // that order among equal places.
  order_.assign(segments_.begin(), segments_.end());
  std::stable_sort(order_.begin(), order_.end(),
                   [](const BatchSegment& a, const BatchSegment& b) { return a.place < b.place; });
  for (const BatchSegment& s : order_)
    if (s.place >= 0 && s.indexCount > 0)
      add(s.run, s.firstIndex, s.indexCount);
}

BatchVertex DrawBatch::Resolved(size_t vertex) const {
  BatchVertex v = vertices_.storage[vertex];
  const float slot = slots_.storage[vertex];
  if (slot >= 0.0f)
    v.z = rowDepths_[static_cast<size_t>(slot)] + v.z;
  return v;
}

void DrawBatch::UseRun(int32_t primitiveType, GLenum mode, const Pipeline& current) {
  // `current` is looked at only after PipelineChanged or in an empty batch. The comparison then
  // catches a state that was changed and set back, which needs no new entry.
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
  // Segments are matched by number alone, so both batches must record their rows in the same
  // order. Material and source vertices are not compared; the caller answers for those.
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
  drawsMade_ = false;
  // Padding moves the end of the indices, so it has to come before the position is read and
  // compared.
  PadSegment();
  const size_t first = vertices_.size, before = indices_.size;
  const bool inPlace = first == segment.firstVertex && before == segment.firstIndex;
  BatchVertex* vertices = vertices_.Grow(segment.vertexCount);
  float* slots = slots_.Grow(segment.vertexCount);
  // The whole room is taken, padding included, so `from` must have had its last segment padded by
  // EndRows.
  GLuint* out = indices_.Grow(segment.indexRoom);
  if (!inPlace) {
    std::copy_n(from.vertices_.storage.data() + segment.firstVertex, segment.vertexCount, vertices);
    std::fill_n(slots, segment.vertexCount, static_cast<float>(slot_));
    const GLuint* in = from.indices_.storage.data() + segment.firstIndex;
    // Moving from vertex 400 to 100 gives a shift of -300 modulo 2^32, and index 410 becomes 110.
    const auto shift = static_cast<GLuint>(first - segment.firstVertex);  // wraps as it should
    for (size_t i = 0; i < segment.indexRoom; ++i)
      out[i] = in[i] + shift;
  }
  UseRun(run.primitiveType, run.mode, current);
  runs_.back().indexCount += segment.indexCount;
  segments_.push_back({runs_.size() - 1, slot_, place_, before, segment.indexCount, first,
                       segment.vertexCount, inPlace, segment.indexRoom});
  return true;
}

// Offsets are the same in both batches, so `from` must still hold the storage it had when Repeat
// was called.
void DrawBatch::FillRepeated(const DrawBatch& from) {
  for (const BatchSegment& s : segments_) {
    if (!s.repeatedInPlace)
      continue;
    std::copy_n(from.vertices_.storage.data() + s.firstVertex, s.vertexCount,
                vertices_.storage.data() + s.firstVertex);
    std::copy_n(from.slots_.storage.data() + s.firstVertex, s.vertexCount,
                slots_.storage.data() + s.firstVertex);
    std::copy_n(from.indices_.storage.data() + s.firstIndex, s.indexRoom,
                indices_.storage.data() + s.firstIndex);
  }
}

// Runs and segments stay behind and go on indexing the swapped arrays, which is why the counts
// must agree.
void DrawBatch::SwapStorage(DrawBatch& other) {
  std::swap(vertices_, other.vertices_);
  std::swap(indices_, other.indices_);
  std::swap(slots_, other.slots_);
}

void DrawBatch::AppendIndices(int32_t primitiveType, GLuint first, uint32_t count) {
  const size_t n = ListIndexCount(primitiveType, count);
  // A draw too short to yield indices appends none, though its vertices and slots stay.
  if (n > 0)
    WriteListIndices(primitiveType, first, count, indices_.Grow(n));
}

// Emissive and render states stay with each pipeline, being those of its draws. The list from
// Draws stays valid because it names pipelines by index.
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
  drawsMade_ = false;
  vertices_.size = 0;
  indices_.size = 0;
  slots_.size = 0;
  segments_.clear();
  slot_ = -1;
  place_ = 0;
  rows_ = false;
  pipelines_.clear();
  runs_.clear();
  // Makes the next Add record its pipeline instead of relying on an earlier one.
  pipelineChanged_ = true;
  runsEnded_ = false;
}

}  // namespace zorvane

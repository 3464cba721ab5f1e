// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The batch of one frame's draws: every DrawPrimitive's vertices converted to
// the shader's vertex with the colours the material sources choose, appended
// to one vertex array, and its strips turned into list indices, grouped into
// runs of draws of the same primitive type and pipeline in the order they
// were made. Material changes travel with the vertices, so they do not split
// runs.
//
// A batch can be laid out as a ring of rows (SetRow): each draw then belongs
// to a row slot, its vertices' z is an offset from the slot's depth, and the
// draws are drawn in the order of their places rather than the order they
// were made (consecutive places of one primitive type and pipeline as one
// indexed draw), so that a row can stay where it is in the buffer while its
// age, and with it its depth and place, changes. Each segment of a row takes
// the room in the index buffer that its vertices would need as the type
// needing the most, so that a row changing its primitive type leaves every
// other row's indices where they were.
//
// Not thread safe: owned by one device, used on the GUI thread.

#include <QtGui/qopengl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d/DeviceState.h"

namespace zorvane {

// One vertex as the shader reads it: position, normal, and the colours the
// material sources chose (diffuse with alpha, ambient).
struct BatchVertex {
  float x, y, z, nx, ny, nz;
  float diffuse[4];
  float ambient[3];
};

// The most row slots a batch's ring has (the shader's depth table).
inline constexpr int32_t kMostBatchRows = 64;

// Draws of one primitive type under one pipeline made one after another, as
// one indexed draw (in a batch of rows its segments are drawn by place).
struct BatchRun {
  int32_t primitiveType;
  GLenum mode;        // GL_POINTS, GL_LINES or GL_TRIANGLES
  size_t pipeline;    // index into Pipelines()
  size_t firstIndex;  // into Indices()
  size_t indexCount;
};

// The draws of one run made one after another for one row slot at one place.
struct BatchSegment {
  size_t run;
  int32_t slot;   // -1: not a row; z is the vertices' own
  int32_t place;  // drawn in ascending place; negative: not drawn
  size_t firstIndex, indexCount;
  size_t firstVertex, vertexCount;
  // Repeated from another batch at the same vertices and indices (Repeat):
  // this batch's storage there holds nothing until FillRepeated.
  bool repeatedInPlace;
  // The indices it takes from firstIndex: indexCount, then padding that is
  // never drawn, up to what its draws would need as any primitive type.
  size_t indexRoom;
};

// A range of a batch's indices.
struct IndexRange {
  size_t first, count;
};

// One indexed draw of a batch: ranges of its indices, in the order drawn,
// of one primitive type under one pipeline.
struct BatchDraw {
  int32_t primitiveType;
  GLenum mode;
  size_t pipeline;
  size_t run;                     // without rows the run it is; with rows that of its first segment
  size_t firstRange, rangeCount;  // into DrawRanges()
  size_t indexCount;
};

// The GL list mode a primitive type is drawn as; false for a type the
// device does not draw (GL_POINTS is 0, so no mode value can mean "none").
bool ListModeOf(int32_t primitiveType, GLenum& mode);

class DrawBatch {
 public:
  // Appends `count` vertices of `format` (D3DFVF_VERTEX or D3DFVF_COLORVERTEX;
  // checked by the caller) drawn as `primitiveType` (drawn as `mode`) under
  // `current`, with `material` where the sources name it.
  void Add(int32_t primitiveType, GLenum mode, uint32_t format, const void* vertices,
           uint32_t count, const Pipeline& current, const D3DMATERIAL7& material);
  // The draws that follow belong to row `slot` (0 .. kMostBatchRows - 1) at
  // `place`, their z an offset from `depth`; slot -1 ends rows (the draws
  // that follow keep their own z, still at `place`). Once a row is set, every
  // draw of the batch is drawn by place.
  void SetRow(int32_t slot, float depth, int32_t place);
  // Appends the draws of `from`'s segment that has the number this batch's
  // next segment will have, with their vertices, under the row set last
  // (whose slot must be the segment's) and `current`: what drawing them
  // again would add, where the lighting and material sources are those they
  // were made under. False, adding nothing, otherwise. Where they fall on
  // the same vertices and indices in this batch as in `from`, nothing is
  // copied: the segment is marked repeatedInPlace.
  bool Repeat(const DrawBatch& from, const Pipeline& current);
  // The draws are complete: the last segment takes its whole index room.
  void EndRows() { PadSegment(); }
  // Copies the vertices, slots and indices of the segments repeated in place
  // from `from`, the batch they were repeated from.
  void FillRepeated(const DrawBatch& from);
  // Swaps the vertices, slots and indices with `other`'s, which has the same
  // counts (the device's copy of what its buffers hold).
  void SwapStorage(DrawBatch& other);
  // The device's pipeline changed since the last Add.
  void PipelineChanged() { pipelineChanged_ = true; }
  // The runs so far are drawn: the next Add starts a run of its own.
  void EndRuns() { runsEnded_ = true; }
  // Every run's transforms, viewport and light become those of `current`
  // (the batch drawn again under another camera).
  void TakeFrameState(const Pipeline& current);
  // Empties the batch, keeping its storage.
  void Clear();

  bool Empty() const { return runs_.empty(); }
  const BatchVertex* Vertices() const { return vertices_.storage.data(); }
  size_t VertexCount() const { return vertices_.size; }
  const GLuint* Indices() const { return indices_.storage.data(); }
  size_t IndexCount() const { return indices_.size; }
  const std::vector<BatchRun>& Runs() const { return runs_; }
  const std::vector<Pipeline>& Pipelines() const { return pipelines_; }
  // Per vertex its row slot, or -1.
  const float* Slots() const { return slots_.storage.data(); }
  bool HasRows() const { return !segments_.empty(); }
  const std::vector<BatchSegment>& Segments() const { return segments_; }
  // Each slot's depth, as last set.
  const float* RowDepths() const { return rowDepths_; }
  // The draws in the order they are drawn: without rows one per run that
  // has indices; with rows first the draws made before the first row, then
  // the segments by place (those not drawn left out), neighbours of one
  // primitive type and pipeline in one draw, adjacent ranges merged. Made
  // once after each change of the batch.
  const std::vector<BatchDraw>& Draws() const;
  const std::vector<IndexRange>& DrawRanges() const {
    Draws();
    return drawRanges_;
  }
  // The vertices and indices, to be overwritten in place.
  BatchVertex* MutableVertices() { return vertices_.storage.data(); }
  GLuint* MutableIndices() { return indices_.storage.data(); }
  // A vertex with its row's depth added: where it is drawn.
  BatchVertex Resolved(size_t vertex) const;

 private:
  // Grows only, never shrinks or clears its storage, so a frame's batch
  // allocates nothing once the first frames have sized it.
  template <class T>
  struct Arena {
    std::vector<T> storage;
    size_t size = 0;
    T* Grow(size_t n) {
      if (size + n > storage.size())
        storage.resize(std::max(size + n, storage.size() * 2));
      T* p = storage.data() + size;
      size += n;
      return p;
    }
  };

  template <class V>
  void Record(const V* v, uint32_t count, bool hasColours, const RenderStates& states,
              const D3DMATERIAL7& material);
  void AppendIndices(int32_t primitiveType, GLuint first, uint32_t count);
  // Makes the last run the one a draw of the type under `current` goes in.
  void UseRun(int32_t primitiveType, GLenum mode, const Pipeline& current);
  // With rows: the segment the draw from `firstVertex` in the last run goes
  // in, a new one (after padding the one before) where slot, place or run
  // changed.
  BatchSegment& UseSegment(size_t firstVertex);
  // Fills the last segment's index room up with padding.
  void PadSegment();
  void MakeDraws() const;

  Arena<BatchVertex> vertices_;
  std::vector<Pipeline> pipelines_;
  std::vector<BatchRun> runs_;
  Arena<GLuint> indices_;
  Arena<float> slots_;
  std::vector<BatchSegment> segments_;
  float rowDepths_[kMostBatchRows] = {};
  int32_t slot_ = -1, place_ = 0;
  mutable std::vector<BatchDraw> draws_;
  mutable std::vector<IndexRange> drawRanges_;
  mutable std::vector<BatchSegment> order_;  // MakeDraws' scratch
  mutable bool drawsMade_ = false;
  bool rows_ = false;
  bool pipelineChanged_ = true;
  bool runsEnded_ = false;
};

}  // namespace zorvane

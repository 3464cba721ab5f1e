// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/D3DDevice.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace zorvane {

namespace {

// Far above a frame of the largest grid (about 74,000 vertices).
constexpr size_t kMostKeptVertices = size_t{1} << 20;

// Mesa's llvmpipe sets up a frame's triangles on the calling thread and
// rasterises them on its own threads only once it is flushed. A large run
// goes to it in up to four equal pieces of about 1024 triangles or more,
// with a flush after each, so its threads rasterise the first pieces while
// the later ones are still being set up: with 32 x 32 columns or more a
// frame takes 10 to 30 % less. More pieces would only add the cost of each
// flush's tiles. A GPU works beside the CPU anyway; there a run stays one
// draw.
constexpr size_t kSoftwarePieces = 4;
constexpr size_t kPieceIndices = 3072;

// Pieces are whole triangles, line segments and points alike.
constexpr size_t kIndexGroup = 6;

bool RasterisesOnlyWhenFlushed(QOpenGLFunctions_3_3_Core* gl) {
  const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
  return renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
}

bool Same(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

D3DDevice::D3DDevice(QOpenGLContext* context, GLuint framebuffer, bool hasDepthBuffer)
    : framebuffer_(framebuffer), hasDepth_(hasDepthBuffer) {
  const QSurfaceFormat format = context->format();
  if (format.version() < qMakePair(3, 3))
    throw DeviceError("OpenGL 3.3 is not available (the context offers " +
                      std::to_string(format.majorVersion()) + "." +
                      std::to_string(format.minorVersion()) + ")");
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
  if (gl_ == nullptr || !gl_->initializeOpenGLFunctions())
    throw DeviceError("OpenGL 3.3 core functions are not available");

  program_ = std::make_unique<D3DProgram>(gl_);
  if (RasterisesOnlyWhenFlushed(gl_)) {
    mostPieces_ = kSoftwarePieces;
    rasterFences_ = std::make_unique<RasterFences>(gl_);
  }

  SetIdentity(current_.world);
  SetIdentity(current_.projection);
  current_.viewport = {0, 0, 0, 0, 0.0f, 1.0f};
  current_.light = {};
  current_.states.zEnable = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
}

D3DDevice::~D3DDevice() {
  if (!released_ && QOpenGLContext::currentContext() != nullptr)
    ReleaseResources();
}

void D3DDevice::ReleaseResources() {
  if (released_)
    return;
  released_ = true;
  keptValid_ = false;
  keptInBuffers_ = false;
  if (program_ != nullptr)
    program_->Release();
  if (rasterFences_)
    rasterFences_->Release();
}

void D3DDevice::EndFrame() {
  frameEnded_ = true;
  // The frame's last scene goes to the rasterisers with a fence held, rather
  // than with the swap's own flush.
  if (rasterFences_ && !released_)
    rasterFences_->Flush();
}

void D3DDevice::FlushToRasteriser() {
  if (rasterFences_)
    rasterFences_->Flush();
  else
    gl_->glFlush();
}

void D3DDevice::SetSurface(int32_t width, int32_t height, GLuint framebuffer) {
  width_ = width;
  height_ = height;
  framebuffer_ = framebuffer;
}

void D3DDevice::MarkChanged() {
  batch_.PipelineChanged();
  keptBatch_.PipelineChanged();
  keptNext_.PipelineChanged();
}

void D3DDevice::FrameStateChanged() {
  MarkChanged();
  if (recording_)
    keptSpoiled_ = true;
}

bool D3DDevice::KeptState::Matches(const KeptState& o, const StateWords& overwritten,
                                   bool materialOverwritten) const {
  StateWords a, b;
  std::memcpy(a.data(), &states, sizeof a);
  std::memcpy(b.data(), &o.states, sizeof b);
  for (size_t i = 0; i < a.size(); ++i)
    if (((a[i] ^ b[i]) & ~overwritten[i]) != 0)
      return false;
  return materialOverwritten || (Same(&emissive, &o.emissive, sizeof emissive) &&
                                 Same(&material, &o.material, sizeof material));
}

HRESULT D3DDevice::BeginScene() {
  if (inScene_ || released_)
    return D3DERR_INVALIDCALL;
  StartFrameIfEnded();
  // A caller that never clears the whole target nor ends a frame must not
  // make the kept frame grow without end.
  if (batch_.VertexCount() > kMostKeptVertices)
    ForgetFrame();
  inScene_ = true;
  sceneRuns_ = 0;
  return D3D_OK;
}

HRESULT D3DDevice::EndScene() {
  if (!inScene_)
    return D3DERR_INVALIDCALL;
  EndKept();
  Flush();
  inScene_ = false;
  lastSceneRuns_ = sceneRuns_;
  return D3D_OK;
}

HRESULT D3DDevice::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour,
                         float z, uint32_t /*stencil*/) {
  if (released_)
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !hasDepth_)
    return D3DERR_INVALIDCALL;
  if (count > 0 && rects == nullptr)
    return E_INVALIDARG;
  StartFrameIfEnded();
  Flush();  // what was drawn before the clear stays underneath it
  const bool whole = count == 0 || (count == 1 && rects[0].x1 <= 0 && rects[0].y1 <= 0 &&
                                    rects[0].x2 >= width_ && rects[0].y2 >= height_);
  if ((flags & D3DCLEAR_TARGET) && whole)
    ForgetFrame();  // nothing drawn before it can be seen
  FrameStep step{true, false, flags, colour, z, clearRects_.size(), count, 0, 0};
  clearRects_.insert(clearRects_.end(), rects, rects + count);
  frame_.push_back(step);
  ClearNow(step);
  return D3D_OK;
}

void D3DDevice::ClearNow(const FrameStep& step) {
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glDepthMask(GL_TRUE);
  float r[3];
  UnpackColour(step.colour, r, 3);
  // The frame has no alpha of its own: it is cleared opaque and drawing
  // leaves alpha alone, so the window shows the frame as it is.
  gl_->glClearColor(r[0], r[1], r[2], 1.0f);
  gl_->glClearDepth(step.z);
  GLbitfield mask = 0;
  if (step.flags & D3DCLEAR_TARGET)
    mask |= GL_COLOR_BUFFER_BIT;
  if (step.flags & D3DCLEAR_ZBUFFER)
    mask |= GL_DEPTH_BUFFER_BIT;
  gl_->glEnable(GL_SCISSOR_TEST);
  const D3DRECT whole{0, 0, width_, height_};
  for (size_t i = 0; i < std::max<size_t>(step.rectCount, 1); ++i) {
    const D3DRECT& rc = step.rectCount ? clearRects_[step.firstRect + i] : whole;
    const int32_t x1 = std::clamp(rc.x1, 0, width_), x2 = std::clamp(rc.x2, 0, width_);
    const int32_t y1 = std::clamp(rc.y1, 0, height_), y2 = std::clamp(rc.y2, 0, height_);
    if (x2 <= x1 || y2 <= y1)
      continue;
    gl_->glScissor(x1, height_ - y2, x2 - x1, y2 - y1);
    gl_->glClear(mask);
  }
  gl_->glDisable(GL_SCISSOR_TEST);
}

void D3DDevice::StartFrameIfEnded() {
  if (frameEnded_)
    ForgetFrame();
}

void D3DDevice::ForgetFrame() {
  batch_.Clear();
  frame_.clear();
  clearRects_.clear();
  flushedRuns_ = 0;
  frameEnded_ = false;
  keptInFrame_ = false;
}

HRESULT D3DDevice::SetViewport(const D3DVIEWPORT7& v) {
  if (v.minZ < 0.0f || v.maxZ > 1.0f || v.minZ > v.maxZ)
    return E_INVALIDARG;
  current_.viewport = v;
  FrameStateChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetTransform(int32_t state, const Matrix4& m) {
  switch (state) {
    case D3DTRANSFORMSTATE_WORLD:
      current_.world = m;
      break;
    case D3DTRANSFORMSTATE_PROJECTION:
      current_.projection = m;
      break;
    case D3DTRANSFORMSTATE_VIEW: {
      // The scene keeps the view transform at identity; a device that folded
      // another view into the world would light differently, so refuse it.
      Matrix4 id;
      SetIdentity(id);
      return Same(&m, &id, sizeof m) ? D3D_OK : E_INVALIDARG;
    }
    default:
      return E_INVALIDARG;
  }
  FrameStateChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetLight(uint32_t index, const D3DLIGHT7& light) {
  if (index != 0 || !ValidLight(light))
    return E_INVALIDARG;
  current_.light = light;
  current_.lightSet = true;
  FrameStateChanged();
  return D3D_OK;
}

HRESULT D3DDevice::LightEnable(uint32_t index, bool enable) {
  if (index != 0 || !current_.lightSet)
    return D3DERR_INVALIDCALL;
  current_.lightEnabled = enable;
  FrameStateChanged();
  return D3D_OK;
}

HRESULT D3DDevice::SetMaterial(const D3DMATERIAL7& material) {
  material_ = material;
  if (recording_ && !keptDrawn_)
    keptMaterialOverwritten_ = true;
  if (!Same(&current_.emissive, &material.emissive, sizeof material.emissive)) {
    current_.emissive = material.emissive;
    MarkChanged();
  }
  return D3D_OK;
}

HRESULT D3DDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  const RenderStateRow* row = FindRenderState(state);
  uint32_t stored = 0;
  if (row == nullptr || !StoredRenderState(*row, value, stored))
    return E_INVALIDARG;
  if (row->field == &RenderStates::zEnable && !hasDepth_)
    stored = D3DZB_FALSE;  // nothing to test against
  uint32_t& field = current_.states.*row->field;
  if (recording_ && !keptDrawn_)
    keptOverwritten_[static_cast<size_t>(reinterpret_cast<const char*>(&field) -
                                         reinterpret_cast<const char*>(&current_.states)) /
                     sizeof(uint32_t)] = ~0u;
  if (field != stored) {
    field = stored;
    if (row->perRun)
      MarkChanged();
  }
  return D3D_OK;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) const {
  const RenderStateRow* row = FindRenderState(state);
  if (row == nullptr)
    return E_INVALIDARG;
  *value = current_.states.*row->field;
  return D3D_OK;
}

HRESULT D3DDevice::DrawPrimitive(int32_t primitiveType, uint32_t format, const void* vertices,
                                 uint32_t count, uint32_t /*flags*/) {
  if (!inScene_)
    return D3DERR_INVALIDCALL;
  GLenum mode;
  if (!ListModeOf(primitiveType, mode) || vertices == nullptr)
    return E_INVALIDARG;
  if (format != D3DFVF_VERTEX && format != D3DFVF_COLORVERTEX)
    return E_INVALIDARG;
  if (count == 0)
    return D3D_OK;
  keptDrawn_ = keptDrawn_ || recording_;
  (recording_ ? keptNext_ : batch_)
      .Add(primitiveType, mode, format, vertices, count, current_, material_);
  return D3D_OK;
}

bool D3DDevice::DrawKept(const void* key, size_t keyBytes) {
  if (!inScene_ || released_ || recording_ || !keptValid_ || !keptInBuffers_ || keptInFrame_)
    return false;
  if (keyBytes != keptKey_.size() || (keyBytes > 0 && !Same(key, keptKey_.data(), keyBytes)))
    return false;
  if (!CurrentKeptState().Matches(keptFrom_, keptOverwritten_, keptMaterialOverwritten_))
    return false;
  Flush();
  keptBatch_.TakeFrameState(current_);
  current_.states = keptLeft_.states;
  current_.emissive = keptLeft_.emissive;
  material_ = keptLeft_.material;
  MarkChanged();
  DrawKeptRuns();
  return true;
}

void D3DDevice::BeginKept(const void* key, size_t keyBytes) {
  if (!inScene_ || released_ || recording_ || keptInFrame_)
    return;
  Flush();
  keptValid_ = false;
  keptNext_.Clear();
  const auto* bytes = static_cast<const unsigned char*>(key);
  keptKey_.assign(bytes, bytes + keyBytes);
  keptFrom_ = CurrentKeptState();
  keptSpoiled_ = false;
  keptDrawn_ = false;
  keptOverwritten_.fill(0);
  keptMaterialOverwritten_ = false;
  recording_ = true;
}

void D3DDevice::KeptRow(int32_t slot, float depth, int32_t place) {
  if (recording_)
    keptNext_.SetRow(slot, depth, place);
}

bool D3DDevice::RepeatKeptRow() {
  if (!recording_ || !keptInBuffers_ || released_)
    return false;
  if (!keptNext_.Repeat(keptBatch_, current_))
    return false;
  keptDrawn_ = true;
  return true;
}

void D3DDevice::DropKept() {
  keptValid_ = false;
  keptInBuffers_ = false;
}

void D3DDevice::EndKept() {
  if (!recording_)
    return;
  recording_ = false;
  keptLeft_ = CurrentKeptState();
  keptValid_ = !keptSpoiled_;
  MarkChanged();
  UploadKept();
  std::swap(keptBatch_, keptNext_);
  keptInBuffers_ = !released_;
  DrawKeptRuns();
}

// Hands GL the part just recorded: where it has the vertex and index counts
// and row slots of the part in the buffers, only the vertices and indices
// that differ from those there, else all of it. The segments repeated in
// place are the buffers' already, and what a segment that is not drawn
// holds never shows: neither is compared nor sent. Afterwards the part
// recorded holds what the buffers hold.
void D3DDevice::UploadKept() {
  DrawBatch& next = keptNext_;
  DrawBatch& old = keptBatch_;
  next.EndRows();
  if (released_ || next.Runs().empty())
    return;
  program_->BindDrawing(framebuffer_, D3DProgram::kKeptBuffers);
  const size_t vertices = next.VertexCount(), indices = next.IndexCount();
  // The stretches outside the segments repeated in place (and, with
  // `drawnOnly`, outside those not drawn), as vertex or index ranges.
  auto forGaps = [&next](bool ofIndices, bool drawnOnly, auto&& gap) {
    size_t at = 0;
    for (const BatchSegment& s : next.Segments()) {
      if (!s.repeatedInPlace && (!drawnOnly || s.place >= 0))
        continue;
      const size_t first = ofIndices ? s.firstIndex : s.firstVertex;
      gap(at, first);
      at = first + (ofIndices ? s.indexRoom : s.vertexCount);
    }
    gap(at, ofIndices ? next.IndexCount() : next.VertexCount());
  };
  bool sameLayout = keptInBuffers_ && vertices == old.VertexCount() && indices == old.IndexCount();
  if (sameLayout)
    forGaps(false, false, [&](size_t from, size_t to) {
      sameLayout = sameLayout && (to <= from || Same(next.Slots() + from, old.Slots() + from,
                                                     (to - from) * sizeof(float)));
    });
  if (!sameLayout) {
    next.FillRepeated(old);
    program_->Upload(next.Vertices(), vertices, next.Indices(), indices, next.Slots());
    program_->RestoreSharedState(width_, height_);
    return;
  }
  // Sends the runs of elements of `now` that differ from `was` within
  // [from, to), found a block at a time (most blocks are the same), and
  // copies them into `was`.
  auto sendChanged = [](auto* now, auto* was, size_t from, size_t to, auto&& send) {
    using T = std::remove_pointer_t<decltype(now)>;
    constexpr size_t kBlock = 64;
    size_t changedFrom = SIZE_MAX;  // start of the run being gathered
    auto endRun = [&](size_t end) {
      if (changedFrom == SIZE_MAX)
        return;
      send(changedFrom, end - changedFrom);
      std::memcpy(was + changedFrom, now + changedFrom, (end - changedFrom) * sizeof(T));
      changedFrom = SIZE_MAX;
    };
    for (size_t block = from; block < to; block += kBlock) {
      const size_t end = std::min(block + kBlock, to);
      if (changedFrom == SIZE_MAX && Same(&now[block], &was[block], (end - block) * sizeof(T)))
        continue;
      for (size_t i = block; i < end; ++i) {
        if (!Same(&now[i], &was[i], sizeof(T))) {
          if (changedFrom == SIZE_MAX)
            changedFrom = i;
        } else {
          endRun(i);
        }
      }
    }
    endRun(to);
  };
  forGaps(false, true, [&](size_t from, size_t to) {
    sendChanged(next.MutableVertices(), old.MutableVertices(), from, to,
                [&](size_t first, size_t count) {
                  program_->UploadVertices(next.Vertices(), first, count);
                });
  });
  forGaps(true, true, [&](size_t from, size_t to) {
    sendChanged(
        next.MutableIndices(), old.MutableIndices(), from, to,
        [&](size_t first, size_t count) { program_->UploadIndices(next.Indices(), first, count); });
  });
  // The kept buffers' copy, now complete, goes with the part recorded.
  next.SwapStorage(old);
  program_->RestoreSharedState(width_, height_);
}

// Draws the kept part, which is in the kept buffers, as the next step of
// the frame.
void D3DDevice::DrawKeptRuns() {
  const size_t runs = keptBatch_.Runs().size();
  if (released_ || runs == 0)
    return;
  WatchBatch(keptBatch_);
  frame_.push_back({false, true, 0, 0, 0.0f, 0, 0, 0, runs});
  keptInFrame_ = true;
  DrawRuns(keptBatch_, D3DProgram::kKeptBuffers, 0, runs, false);
}

void D3DDevice::WatchBatch(const DrawBatch& batch) {
  if (!sceneWatcher_)
    return;
  const std::function<void(const DrawBatch&)> watcher = std::move(sceneWatcher_);
  sceneWatcher_ = nullptr;
  watcher(batch);
}

// Draws the runs added since the last flush; the batch keeps them for the
// rest of the frame.
void D3DDevice::Flush() {
  const size_t endRun = batch_.Runs().size();
  if (released_ || endRun == flushedRuns_)
    return;
  WatchBatch(batch_);
  frame_.push_back({false, false, 0, 0, 0.0f, 0, 0, flushedRuns_, endRun});
  DrawRuns(batch_, D3DProgram::kFrameBuffers, flushedRuns_, endRun, true);
  flushedRuns_ = endRun;
  batch_.EndRuns();
}

void D3DDevice::DrawRuns(const DrawBatch& batch, D3DProgram::Buffers buffers, size_t firstRun,
                         size_t endRun, bool upload) {
  program_->BindDrawing(framebuffer_, buffers);
  if (upload)
    program_->Upload(batch.Vertices(), batch.VertexCount(), batch.Indices(), batch.IndexCount());
  if (batch.HasRows())
    program_->SetRowDepths(batch.RowDepths());
  const std::vector<IndexRange>& ranges = batch.DrawRanges();
  size_t applied = SIZE_MAX;
  for (const BatchDraw& draw : batch.Draws()) {
    if (!batch.HasRows() && (draw.run < firstRun || draw.run >= endRun))
      continue;
    if (draw.pipeline != applied) {
      program_->ApplyPipeline(batch.Pipelines()[draw.pipeline], height_);
      applied = draw.pipeline;
    }
    const size_t total = draw.indexCount;
    const size_t piece = PieceIndices(total);
    // The ranges in order, cut into pieces of `piece` indices with a flush
    // after each but the last.
    size_t done = 0, inPiece = 0;
    for (size_t r = draw.firstRange; r < draw.firstRange + draw.rangeCount; ++r) {
      const IndexRange& range = ranges[r];
      for (size_t at = 0; at < range.count;) {
        const size_t n = std::min(piece - inPiece, range.count - at);
        program_->DrawRun(draw.mode, range.first + at, n);
        at += n;
        done += n;
        inPiece += n;
        if (inPiece == piece && done < total) {
          FlushToRasteriser();
          inPiece = 0;
        }
      }
    }
    ++sceneRuns_;
  }
  program_->RestoreSharedState(width_, height_);
}

size_t D3DDevice::PieceIndices(size_t indexCount) const {
  const size_t pieces =
      std::clamp<size_t>((indexCount + kPieceIndices / 2) / kPieceIndices, 1, mostPieces_);
  return (indexCount / pieces + kIndexGroup - 1) / kIndexGroup * kIndexGroup;
}

bool D3DDevice::DrawShownFrame(GLuint framebuffer) {
  if (released_ || !frameEnded_ || frame_.empty())
    return false;
  const GLuint shown = framebuffer_;
  const int32_t runs = sceneRuns_;
  framebuffer_ = framebuffer;
  for (const FrameStep& step : frame_) {
    if (step.clear)
      ClearNow(step);
    else if (step.kept)
      DrawRuns(keptBatch_, D3DProgram::kKeptBuffers, step.firstRun, step.endRun, false);
    else
      DrawRuns(batch_, D3DProgram::kFrameBuffers, step.firstRun, step.endRun, true);
  }
  framebuffer_ = shown;
  sceneRuns_ = runs;
  return true;
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/SceneReplay.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>

namespace zorvane::bench {

// Copies a flushed batch into plain arrays from a callback, then replays those arrays through the
// device's own program. The callback keeps the raw capture pointer, so the capture must still
// exist when the next scene arrives. Each replay function binds the drawing state, uploads or
// draws, and restores the shared state last. DrawStatic sends only index positions, so
// UploadStatic must have run before it with the same capture.
void CaptureNextScene(D3DDevice& device, SceneCapture* capture) {
  device.WatchNextScene([capture](const DrawBatch& batch) {
    capture->vertices.resize(batch.VertexCount());
    for (size_t i = 0; i < batch.VertexCount(); ++i)
      capture->vertices[i] = batch.Resolved(i);
    // Indices and runs are appended below, so a reused capture has to be emptied first; the
    // vertices are resized and overwritten instead.
    capture->indices.clear();
    capture->runs.clear();
    const std::vector<IndexRange>& ranges = batch.DrawRanges();
    for (const BatchDraw& draw : batch.Draws()) {
      const size_t first = capture->indices.size();
      // Joins a draw's ranges into one contiguous stretch: ranges of 6 and 12 indices after 30
      // earlier ones give a run with first index 30 and count 18.
      for (size_t r = draw.firstRange; r < draw.firstRange + draw.rangeCount; ++r)
        capture->indices.insert(capture->indices.end(), batch.Indices() + ranges[r].first,
                                batch.Indices() + ranges[r].first + ranges[r].count);
      capture->runs.push_back(
          {batch.Pipelines()[draw.pipeline], draw.mode, first, capture->indices.size() - first});
    }
  });
}

void DrawCaptured(D3DDevice& device, const SceneCapture& capture) {
  D3DProgram* program = device.Program();
  // Returns before anything is bound, so there is no state to restore.
  if (program == nullptr || capture.vertices.empty())
    return;
  program->BindDrawing(device.Framebuffer());
  program->Upload(capture.vertices.data(), capture.vertices.size(), capture.indices.data(),
                  capture.indices.size());
  for (const SceneCapture::Run& run : capture.runs) {
    program->ApplyPipeline(run.pipeline, device.SurfaceHeight());
    program->DrawRun(run.mode, run.firstIndex, run.indexCount);
  }
  program->RestoreSharedState(device.SurfaceWidth(), device.SurfaceHeight());
}

void UploadStatic(D3DDevice& device, const SceneCapture& capture) {
  D3DProgram* program = device.Program();
  if (program == nullptr || capture.vertices.empty())
    return;
  program->BindDrawing(device.Framebuffer(), D3DProgram::kStaticBuffers);
  program->Upload(capture.vertices.data(), capture.vertices.size(), capture.indices.data(),
                  capture.indices.size());
  program->RestoreSharedState(device.SurfaceWidth(), device.SurfaceHeight());
}

void DrawStatic(D3DDevice& device, const SceneCapture& capture) {
  D3DProgram* program = device.Program();
  if (program == nullptr || capture.vertices.empty())
    return;
  QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
  program->BindDrawing(device.Framebuffer(), D3DProgram::kStaticBuffers);
  for (const SceneCapture::Run& run : capture.runs) {
    program->ApplyPipeline(run.pipeline, device.SurfaceHeight());
    const size_t piece = device.PieceIndices(run.indexCount);
    // A run of 1000 indices with a piece of 400 is drawn as 400, 400 and 200, with a flush after
    // the first two only. The piece must be above zero, or done would not advance.
    for (size_t done = 0; done < run.indexCount;) {
      const size_t n = std::min(piece, run.indexCount - done);
      program->DrawRun(run.mode, run.firstIndex + done, n);
      done += n;
      if (done < run.indexCount)
        gl->glFlush();
    }
  }
  program->RestoreSharedState(device.SurfaceWidth(), device.SurfaceHeight());
}

}  // namespace zorvane::bench

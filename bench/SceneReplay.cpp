// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/SceneReplay.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>

namespace zorvane::bench {

void CaptureNextScene(D3DDevice& device, SceneCapture* capture) {
  device.WatchNextScene([capture](const DrawBatch& batch) {
    capture->vertices.resize(batch.VertexCount());
    for (size_t i = 0; i < batch.VertexCount(); ++i)
      capture->vertices[i] = batch.Resolved(i);
    capture->indices.clear();
    capture->runs.clear();
    std::vector<IndexRange> ranges;
    for (size_t i = 0; i < batch.Runs().size(); ++i) {
      const BatchRun& run = batch.Runs()[i];
      batch.DrawnRanges(i, ranges);
      const size_t first = capture->indices.size();
      for (const IndexRange& range : ranges)
        capture->indices.insert(capture->indices.end(), batch.Indices() + range.first,
                                batch.Indices() + range.first + range.count);
      capture->runs.push_back(
          {batch.Pipelines()[run.pipeline], run.mode, first, capture->indices.size() - first});
    }
  });
}

void DrawCaptured(D3DDevice& device, const SceneCapture& capture) {
  D3DProgram* program = device.Program();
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

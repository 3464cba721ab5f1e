// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/SceneReplay.h"

namespace zorvane::bench {

void CaptureNextScene(D3DDevice& device, SceneCapture* capture) {
  device.WatchNextScene([capture](const DrawBatch& batch) {
    // Rows at their depths, and each run's ranges in the order drawn.
    capture->vertices.resize(batch.VertexCount());
    for (size_t i = 0; i < batch.VertexCount(); ++i)
      capture->vertices[i] = batch.Resolved(i);
    capture->indices.assign(batch.Indices(), batch.Indices() + batch.IndexCount());
    capture->runs.clear();
    std::vector<IndexRange> ranges;
    for (size_t i = 0; i < batch.Runs().size(); ++i) {
      const BatchRun& run = batch.Runs()[i];
      batch.DrawnRanges(i, ranges);
      for (const IndexRange& range : ranges)
        capture->runs.push_back(
            {batch.Pipelines()[run.pipeline], run.mode, range.first, range.count});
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

}  // namespace zorvane::bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/SceneReplay.h"

namespace zorvane::bench {

void CaptureNextScene(D3DDevice& device, SceneCapture* capture) {
  device.WatchNextScene([capture](const DrawBatch& batch) {
    capture->vertices.assign(batch.Vertices(), batch.Vertices() + batch.VertexCount());
    capture->indices.assign(batch.Indices(), batch.Indices() + batch.IndexCount());
    capture->runs.clear();
    for (const BatchRun& run : batch.Runs())
      capture->runs.push_back(
          {batch.Pipelines()[run.pipeline], run.mode, run.firstIndex, run.indexCount});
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

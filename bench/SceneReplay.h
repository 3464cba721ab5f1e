// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plain paths, for the frame benchmark and the reference program
// plain_view: one scene as the device handed it to GL (batch vertices at the
// depths of their rows, and per run its pipeline, mode and indices in the
// order drawn), copied once and then drawn either with one upload and one
// draw per run every frame, or from static buffers uploaded once, each run
// in the pieces the device would cut it into: the floor of what drawing
// this geometry costs.
//
// GUI thread, with the device's GL context current.

#include <QtGui/qopengl.h>

#include <cstddef>
#include <vector>

#include "platform/d3d/D3DDevice.h"

namespace zorvane::bench {

struct SceneCapture {
  struct Run {
    Pipeline pipeline;
    GLenum mode;
    size_t firstIndex, indexCount;
  };
  std::vector<BatchVertex> vertices;
  std::vector<GLuint> indices;
  std::vector<Run> runs;
};

// Copies the next scene `device` flushes into *capture.
void CaptureNextScene(D3DDevice& device, SceneCapture* capture);

// Draws a captured scene through the device's program; nothing once the
// device is released or for an empty capture.
void DrawCaptured(D3DDevice& device, const SceneCapture& capture);

// Hands GL a captured scene once, into the device program's static buffers.
void UploadStatic(D3DDevice& device, const SceneCapture& capture);
// Draws the scene UploadStatic handed over, no byte uploaded.
void DrawStatic(D3DDevice& device, const SceneCapture& capture);

}  // namespace zorvane::bench

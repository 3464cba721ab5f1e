// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One render of a recording to a video file, frame by frame, through the
// live view's own scene code: the recording decoded once by SharedSoundFile into
// 2048-sample blocks, each block a new history row (SpectrumState, as the
// live capture makes them), every frame drawn by DrawScene (SceneDraw.h) into
// an offscreen framebuffer, read back asynchronously and handed to the
// encoder's thread; the automatic motion steps as the frame timer lets it
// (VideoTiming.h).
//
// A render keeps its own history grid, settings and surface mesh (its
// SceneState), so the main window goes on drawing its live picture between
// two steps.
//
// Needs a QGuiApplication whose platform offers OpenGL. GUI thread (the
// thread that made it) for every call.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "app/video/RenderOptions.h"
#include "app/video/VideoTiming.h"
#include "audio/SpectrumState.h"
#include "media/VideoEncoder.h"
#include "platform/d3d/D3DRecords.h"
#include "scene/AutoMotion.h"
#include "scene/draw/SceneDraw.h"
#include "scene/draw/SpectrumSurface.h"

namespace zorvane {

class GlyphText;
class OffscreenTarget;
class SharedSoundFile;

// Why a render of `options` cannot start, as one line ("cannot read
// 'x.flac': ...", "'out.mp4' exists (use --force to overwrite it)"), or
// empty when it can: the input opens as sound and is a file (a stream's
// length is not known ahead), the output's ending names a container whose
// encoders this FFmpeg has, the output is not the input, does not exist (or
// `options.force`), and its folder is writable. Opens the input to see;
// writes nothing. With `input`, the input opened is kept there for the
// render, which then reads it without opening it again. Any thread.
std::string CheckRenderFiles(const RenderOptions& options,
                             std::shared_ptr<SharedSoundFile>* input = nullptr);

// CheckRenderFiles's line for an input that is a stream (a pipe, a FIFO):
// why a render cannot read it and what to do instead. Any thread.
std::string StreamRenderReason(const std::string& input);

class VideoRender {
 public:
  struct Timings {
    double drawSeconds = 0.0;       // the scene's device calls, on this thread
    double readBackSeconds = 0.0;   // the read-back: queued copies, waits, maps
    double encodeSeconds = 0.0;     // converting and encoding, on the encoder's thread
    double queueWaitSeconds = 0.0;  // this thread waiting for room in the encoder's queue
  };

  // Opens the recording (or takes `input`, the recording CheckRenderFiles
  // opened), the offscreen target and the output file. Throws VideoError
  // with one line when one of them fails (the device's own failure
  // included).
  explicit VideoRender(const RenderOptions& options,
                       std::shared_ptr<SharedSoundFile> input = nullptr);
  ~VideoRender();
  VideoRender(const VideoRender&) = delete;
  VideoRender& operator=(const VideoRender&) = delete;

  int64_t FrameCount() const { return frameCount_; }
  int64_t FramesDone() const { return frame_; }
  int Fps() const { return options_.fps; }
  bool Done() const { return frame_ >= frameCount_; }

  // Draws up to `frames` more frames; false once every frame is drawn.
  // Throws VideoError when encoding or writing fails.
  bool Step(int frames);
  // The frames still being read back, then the sound up to the last frame
  // and the file's index: it plays, also when the render stops early.
  void Finish();

  Timings GetTimings() const;
  std::string Renderer() const;

 private:
  void SetUpScene();
  void DrawFrame();
  bool ReadBlock();

  RenderOptions options_;
  int64_t frameCount_ = 0;
  int64_t frame_ = 0;
  int64_t blocksMade_ = 0;
  bool soundEnded_ = false;
  bool finished_ = false;

  std::shared_ptr<SharedSoundFile> reader_;  // shared with the encoder's sound track
  std::unique_ptr<OffscreenTarget> target_;
  // The labels' text over each frame, with options.labels.
  std::unique_ptr<GlyphText> text_;
  std::unique_ptr<VideoEncoder> encoder_;
  SceneState state_;
  SceneControls controls_;
  uint32_t backgroundColor_ = 0;
  AutoMotion motion_;
  MotionPacer pacer_;
  std::mt19937 random_;
  std::array<Vertex, kColumnScratchVertices> columnVertices_{};
  std::array<int16_t, kVideoBlockSamples> block_{};
  double drawSeconds_ = 0.0, readBackSeconds_ = 0.0;
};

}  // namespace zorvane

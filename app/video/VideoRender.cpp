// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video/VideoRender.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "media/SharedSoundFile.h"
#include "platform/d3d/GlyphText.h"
#include "platform/video/OffscreenTarget.h"
#include "scene/draw/MotionStep.h"
#include "scene/draw/OverlayText.h"

namespace zorvane {

namespace {

// Renders a recording to a video file frame by frame. CheckRenderFiles first tests the paths and
// hands over the opened recording; the constructor then builds the offscreen target, the encoder
// and the scene state around that one reader. Step draws frames, each taking in the sound blocks
// due before it, drawing the scene and passing pictures read back from the target to the encoder.
// Finish drains the target and closes the encoder, and the destructor calls it if nobody has.
// Failures travel as VideoError.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string StreamRenderReason(const std::string& input) {
  const std::string what = input == "-" ? "standard input is a pipe" : "it is a pipe";
  return "cannot render '" + input + "': " + what +
         ", not a file, and a render must know the recording's length before it starts (save "
         "the sound to a file first and render the file)";
}

// Returns an empty string when all is well, otherwise the reason. The filesystem calls take an
// error code so that they do not throw; a failed query counts as false, and a missing input
// therefore reaches Open, which supplies the reason. The caller's input is set only on full
// success and may be null when just the check is wanted.
std::string CheckRenderFiles(const RenderOptions& options,
                             std::shared_ptr<SharedSoundFile>* input) {
  namespace fs = std::filesystem;
  const std::optional<VideoContainer> container = ContainerForPath(options.output);
  if (!container)
    return "cannot tell the format of '" + options.output +
           "': its name must end in .mp4, .mkv or .webm";
  std::error_code error;
  if (fs::is_directory(options.input, error))
    return "cannot read '" + options.input + "': it is a folder";
  auto recording = std::make_shared<SharedSoundFile>(kVideoSampleRate);
  if (!recording->Open(options.input))
    return "cannot read '" + options.input + "': " + recording->Failure();
  // The frame count and the progress come from the recording's length,
  // which a stream tells only at its end.
  if (recording->IsStream())
    return StreamRenderReason(options.input);
  // Compares the files, not the spellings, so a link to the recording is caught too. It must come
  // before the --force branch, which would otherwise accept the recording as a file to overwrite.
  if (fs::equivalent(options.input, options.output, error))
    return "'" + options.output + "' is the recording itself";
  // Writing is tried, not guessed from the modes (root may write anywhere the
  // modes say no, and nobody on a read-only file system).
  if (fs::exists(options.output, error)) {
    if (!options.force)
      return "'" + options.output + "' exists (use --force to overwrite it)";
    if (fs::is_directory(options.output, error))
      return "cannot write '" + options.output + "': it is a folder";
    // Opened without O_TRUNC, so an existing file keeps its contents if a later check fails.
    const int fd = open(options.output.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return "cannot write '" + options.output + "': " + std::generic_category().message(errno);
    close(fd);
  } else {
    // O_EXCL makes this fail if the file has appeared since the exists test, so the unlink below
    // removes only a file created here.
    const int fd = open(options.output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
      return "cannot write '" + options.output + "': " + std::generic_category().message(errno);
    close(fd);
    unlink(options.output.c_str());
  }
  if (const std::string missing = MissingEncoders(*container); !missing.empty())
    return missing;
  if (input)
    *input = std::move(recording);
  return {};
}

// Works without a checked input by opening the file itself. If anything here throws, the
// destructor does not run, so Finish is never called on a half-built render. The fixed seed starts
// the random steps of the motion alike in every render.
VideoRender::VideoRender(const RenderOptions& options, std::shared_ptr<SharedSoundFile> input)
    : options_(options), pacer_(options.fps), random_(1u) {
  // One decoding of the file for the spectrum and the sound track.
  reader_ = std::move(input);
  if (!reader_) {
    reader_ = std::make_shared<SharedSoundFile>(kVideoSampleRate);
    if (!reader_->Open(options_.input))
      throw VideoError("cannot read '" + options_.input + "': " + reader_->Failure());
  }
  frameCount_ = VideoFrameCount(reader_->FileFrames(), reader_->FileRate(), options_.fps);
  try {
    target_ = std::make_unique<OffscreenTarget>(options_.width, options_.height);
  } catch (const DeviceError& error) {
    // Translated because callers such as RunRenderCommand catch only VideoError.
    throw VideoError(std::string("cannot draw offscreen: ") + error.what());
  }
  VideoEncoder::Settings settings;
  settings.path = options_.output;
  settings.width = options_.width;
  settings.height = options_.height;
  settings.fps = options_.fps;
  settings.sound = reader_;
  encoder_ = std::make_unique<VideoEncoder>(settings);

  controls_ = options_.controls;
  backgroundColor_ = controls_.WhiteBackground ? 0xFFFFFFu : 0u;
  state_.UseColors = options_.colours;
  state_.ShowSurface = options_.surface;
  state_.ShowColumns = options_.columns;
  state_.SetLogFrequency(options_.logFrequency);
  state_.LevelGain = GainForShift(options_.levelShift);
  state_.HeightScale = HeightScaleFor(controls_);
  state_.LogAmplitude = options_.logAmplitude;
  state_.StartBin = options_.startBin;
  // From the shift's gain, as the window's automatic level starts.
  state_.SetAutoLevel(options_.autoLevel);
  SetUpScene();
}

// Finish can throw, and an exception leaving a destructor would end the program, so a VideoError
// is dropped here. Callers who want the reason must call Finish themselves.
VideoRender::~VideoRender() {
  if (!finished_) {
    try {
      Finish();
    } catch (const VideoError&) {
    }
  }
  if (text_) {
    // The labels were made on the target's context, so it has to be current while their resources
    // are released.
    target_->MakeCurrent();
    text_->ReleaseResources();
  }
}

void VideoRender::SetUpScene() {
  // As at start-up and at the start of capture: the primitive choice in every
  // row, the grid size (which clears the history and builds the surface),
  // then the device's states, light and projection.
  state_.SelectRowPrimitiveType(controls_.PrimitiveItem);
  state_.SetGridSize(options_.grid, options_.grid);
  target_->MakeCurrent();
  D3DDevice& device = target_->Device();
  ApplyViewport(device);
  ApplyRendererStates(device, controls_);
  ApplyLight(device);
  ApplyProjection(device, 1.0);
  if (options_.labels)
    text_ = std::make_unique<GlyphText>(target_->Context());
}

// True means block_ is full. A short remainder at the end is dropped, and soundEnded_ then makes
// later calls return false without reading.
bool VideoRender::ReadBlock() {
  if (soundEnded_)
    return false;
  // Only a complete block makes a row, as only a full recorder buffer does.
  size_t got = 0;
  while (got < block_.size()) {
    const size_t n = reader_->ReadMono(block_.data() + got, block_.size() - got);
    if (n == 0)
      break;
    got += n;
  }
  // A failed read is no end of the sound: the render fails with its reason.
  if (reader_->ReadFailed())
    throw VideoError("cannot read '" + options_.input + "': " + reader_->Failure());
  if (got < block_.size()) {
    soundEnded_ = true;
    return false;
  }
  return true;
}

void VideoRender::DrawFrame() {
  // BlocksBeforeFrame gives a running total, so a frame may take several blocks or none. The count
  // is tested before ReadBlock because reading consumes the sound; the other order would lose a
  // block at each frame. After the sound ends, frames are still drawn, without new rows.
  while (blocksMade_ < BlocksBeforeFrame(frame_, options_.fps) && ReadBlock()) {
    state_.StoreBlock(block_.data());
    state_.MakeNewRow();
    if (state_.ShowSurface)
      state_.FillSurface();
    ++blocksMade_;
  }
  // Worked out again for every frame, since StepMotion is handed controls_ and state_ after the
  // previous one.
  state_.HeightScale = HeightScaleFor(controls_);

  auto start = std::chrono::steady_clock::now();
  target_->MakeCurrent();
  DrawScene(target_->Device(), state_, state_.ShownSurface(), controls_, backgroundColor_,
            columnVertices_.data());
  if (text_) {
    WriteLabels(*text_, state_, state_.ShownSurface(), controls_, options_.width, options_.height,
                {});
    text_->DrawFrame(target_->Framebuffer(), options_.width, options_.height);
  }
  drawSeconds_ += SecondsSince(start);

  start = std::chrono::steady_clock::now();
  double pushSeconds = 0.0;
  target_->ReadFrame([this, &pushSeconds](const uint8_t* top, int stride) {
    const auto pushStart = std::chrono::steady_clock::now();
    encoder_->PushFrame(top, stride);
    pushSeconds += SecondsSince(pushStart);
  });
  // The callback runs inside ReadFrame, so its time is taken off: 5 ms in all with 3 ms of pushing
  // counts as 2 ms of reading back.
  readBackSeconds_ += SecondsSince(start) - pushSeconds;

  // Moves the camera for the next frame, as this one is already drawn. The pacer is asked with
  // this frame's number, so the increment must stay below.
  if (controls_.Motion && pacer_.StepsAfter(frame_))
    StepMotion(motion_, state_, controls_, random_);
  ++frame_;
}

// Returns whether frames remain, so the call that draws the last one already gives false. With 90
// frames and 88 done, Step(5) draws two.
bool VideoRender::Step(int frames) {
  if (finished_)
    return false;
  for (int i = 0; i < frames && frame_ < frameCount_; ++i)
    DrawFrame();
  return frame_ < frameCount_;
}

void VideoRender::Finish() {
  if (finished_)
    return;
  // Set before the work, so that after a failure the destructor does not try to finish a second
  // time.
  finished_ = true;
  target_->MakeCurrent();
  const auto start = std::chrono::steady_clock::now();
  double pushSeconds = 0.0;
  try {
    target_->Drain([this, &pushSeconds](const uint8_t* top, int stride) {
      const auto pushStart = std::chrono::steady_clock::now();
      encoder_->PushFrame(top, stride);
      pushSeconds += SecondsSince(pushStart);
    });
  } catch (const VideoError&) {
    readBackSeconds_ += SecondsSince(start) - pushSeconds;
    // The encoder is finished even when draining fails, and then the first error goes on to the
    // caller.
    encoder_->Finish();
    throw;
  }
  readBackSeconds_ += SecondsSince(start) - pushSeconds;
  encoder_->Finish();
}

VideoRender::Timings VideoRender::GetTimings() const {
  const VideoEncoder::Timings encoder = encoder_->GetTimings();
  return {drawSeconds_, readBackSeconds_, encoder.encodeSeconds, encoder.queueWaitSeconds};
}

std::string VideoRender::Renderer() const {
  return target_->Renderer();
}

}  // namespace zorvane

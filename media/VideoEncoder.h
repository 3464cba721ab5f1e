// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing a video file with FFmpeg's libraries: the frames the renderer reads
// back (PictureTrack.h) and the recording's own sound (SoundTrack.h: its
// channels as the file has them, up to stereo) in the container the file's
// ending names (VideoContainer.h), written by VideoMuxer.h.
//
// Frames are converted, encoded and written on the encoder's own thread while
// the caller draws the next ones; PushFrame copies the frame and returns at
// once unless kQueueFrames frames are already waiting. The sound is encoded
// on the same thread, always up to the end of the newest frame, so both
// streams are interleaved as a player reads them. The file is written in
// pieces of a second of video (MP4 fragments, each with its own index;
// Matroska and WebM clusters), each put in the file whole, so a render
// killed at any moment (or a power loss) leaves a file that plays up to its
// last piece. Finish (or an interrupted render's Finish) writes the rest and
// the file's end: it plays up to its last frame. A write that fails (a full
// disk) cuts the file back to its last whole piece, or removes it when it
// holds none, and is reported as VideoError.
//
// Threads: the caller's thread for every member function (one thread); the
// encoder thread inside.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/VideoContainer.h"
#include "media/VideoError.h"

namespace zorvane {

class SharedSoundFile;

class VideoEncoder {
 public:
  static constexpr int kQueueFrames = 6;

  struct Settings {
    std::string path;               // the output; its ending chooses the container
    int width = 640, height = 480;  // even
    int fps = 30;
    // The recording whose sound goes in: already open and shared with the
    // caller's own reading of it (read on the encoder's thread through
    // SharedSoundFile::ReadFrames), or else opened from `soundPath`; with
    // neither, none.
    std::shared_ptr<SharedSoundFile> sound;
    std::string soundPath;
  };

  // Time spent, for the benchmark: the encoder thread's converting and
  // encoding, and the caller's waits for room in the queue.
  struct Timings {
    double encodeSeconds = 0.0;
    double queueWaitSeconds = 0.0;
  };

  // Opens the sound file, the encoders and the output and writes the header.
  // Throws VideoError with one line saying what failed.
  explicit VideoEncoder(const Settings& settings);
  // Finishes a file that was not finished; errors are then dropped.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // One frame of width x height pixels, 4 bytes each in R, G, B, A order,
  // `stride` bytes from one row to the next (negative for rows bottom up in
  // memory). Throws VideoError once the encoder thread has failed.
  void PushFrame(const uint8_t* topRow, int stride);
  // Encodes what is queued, the sound up to the end of the last frame, and
  // writes the index. Throws VideoError on failure.
  void Finish();

  int64_t FramesPushed() const { return framesPushed_; }
  Timings GetTimings() const;

  struct Output;  // the FFmpeg side, inside the encoder only

 private:
  void Run();
  std::vector<uint8_t> TakeBuffer();

  Settings settings_;
  std::unique_ptr<Output> output_;
  int64_t framesPushed_ = 0;
  bool finished_ = false;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;   // frames waiting, top row first
  std::vector<std::vector<uint8_t>> spare_;  // buffers to reuse
  bool closing_ = false;
  std::string failure_;
  double encodeSeconds_ = 0.0, queueWaitSeconds_ = 0.0;
  std::thread thread_;
};

}  // namespace zorvane

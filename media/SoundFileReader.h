// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding a recording: whatever libsndfile reads (WAV of any depth and rate,
// FLAC, Ogg Vorbis, Opus, MP3, AIFF, ...), its channels mixed to mono (the
// mean of the channels), resampled by libsoxr to the rate asked for and
// converted to 16-bit with rounding and clipping. Streamed: a few blocks of
// memory whatever the file's length. No pacing: Read returns as fast as the
// file decodes, so a renderer can pull blocks at any speed; the real-time
// source (SoundFileWaveIn.h) paces it by the clock.
//
// Files that are not regular (a FIFO, a device) are read with a deadline: a
// source that sends nothing for a second counts as ended, so opening or
// reading one never hangs.
//
// The file's own frames, before the mix to mono and the resampling, can be
// had beside the mono samples (SetFrameSink): the render to a video encodes
// its sound track from them while the spectrum reads the mono samples, from
// one decoding of the file (SharedSoundFile.h).
//
// Threads: one reader belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvane {

// One sample of [-1, 1] full scale in 16 bits: rounded to the nearest
// (halves to even), clipped to -32768..32767; not a number gives 0. Any thread.
int16_t ToPcm16(float sample);

class SoundFileReader {
 public:
  static constexpr int kDefaultRate = 44100;
  // File rates outside this range are refused.
  static constexpr int kMinFileRate = 1000, kMaxFileRate = 768000;

  // The file's own frames as they are decoded: `count` frames of
  // `channels` (FileChannels()) samples each, interleaved, at FileRate(),
  // normalised to [-1, 1] full scale as decoded (not clipped). Each frame
  // once, in order, the first ones while Open decodes them; a Rewind starts
  // them again.
  using FrameSink = std::function<void(const float* frames, size_t count, int channels)>;

  explicit SoundFileReader(int outputRate = kDefaultRate);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  // Opens the file at `path` and decodes its first samples, so a file that
  // opens holds sound. On failure false, and Failure() says why.
  bool Open(const std::string& path);
  // The same over bytes in memory, which must outlive the reader.
  bool OpenMemory(const void* bytes, size_t size);
  void Close();
  bool IsOpen() const;
  // Called with every run of frames decoded after this, on the thread that
  // calls Open, Read or Rewind, inside the call; null for none. Set it
  // before Open to have every frame.
  void SetFrameSink(FrameSink sink);
  // The file is read as a stream (a pipe, a FIFO, a device, standard input
  // from a pipe or part read): once, in order, its length only what its
  // header may claim.
  bool IsStream() const { return stream_; }

  // Up to `count` mono samples at the output rate into `out`; fewer only at
  // the end of the sound, 0 once it is over. A file damaged in the middle
  // ends where it can no longer be read (Failure() then says so).
  size_t Read(int16_t* out, size_t count);
  // Back to the first sample; false when the source cannot go back (a FIFO).
  bool Rewind();

  // Why Open failed, or why reading ended before the end the file announced;
  // empty otherwise.
  const std::string& Failure() const { return failure_; }
  // Reading ended because a read of the file failed (EIO from a bad disk, a
  // stream's error), which is no end of the sound: Failure() says what
  // failed and after how many seconds of sound.
  bool ReadFailed() const { return readFailed_; }
  // What the file holds: its rate and channel count.
  int FileRate() const;
  int FileChannels() const;
  // The sound's length in the file's frames (at FileRate()), as its header
  // says; a stream's header may not know it. 0 when closed.
  int64_t FileFrames() const;

  // The bytes a reader decodes, a file or memory; inside the reader only.
  struct Source;

 private:
  struct Decoder;
  bool OpenSource(std::unique_ptr<Source> source, const std::string& name);

  const int outputRate_;
  std::string name_;  // the path, for the messages
  std::string failure_;
  bool readFailed_ = false;
  bool stream_ = false;
  FrameSink sink_;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace zorvane

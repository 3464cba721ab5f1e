// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound file source of the wave-input layer: plays a recording into the
// device in real time by the clock, as a recording device would deliver it.
// How users and tests analyse a recording:
//
//   SetWaveInSource(SoundFileSource("song.flac"));
//
// The file is decoded by SoundFileReader (any format libsndfile reads, mixed
// to mono, resampled to the rate the device was opened with, 16-bit); a
// stereo recording gets the mono mix on both channels. The file is opened
// and read on the source's own thread, a block at a time, so memory stays
// the same whatever the file's length. Opening waits at most a quarter of a
// second for it; a file that cannot be read fails the open with
// MMSYSERR_NODRIVER (MMSYSERR_TIMEOUT when it did not answer in time, as a
// FIFO that no one writes) and WaveInOpenFailure() says why.
//
// At the end of the sound the source reports WIM_END, once; with `loop` it
// starts again from the beginning instead, round and round. A file damaged
// in the middle ends where it can no longer be read. A read that fails (EIO
// from a bad disk) is no end: the source is lost there (WIM_ERROR), and
// WaveInDeviceFailure() says why.
//
// Heard: given a SoundFileOutput, the source also plays the file through
// the sound server's default output (PulsePlayback.h), and then the sound
// reaches the device when it is heard, by the playback position the server
// reports, not by the clock: each buffer completes as its last frame comes
// out of the speakers. While the output is muted, silence goes to the
// server in place of the sound and the timing stays the same; muting and
// unmuting also replace what the server has queued, so they are heard at
// once. Stopping pauses the playback and starting resumes it where it was;
// closing ends it; relaxed delivery changes only how the device gets the
// sound, never how it is played. Without a server or an output (or when the
// server goes away or stops answering), the file goes on by the clock,
// silently, after one line on standard error. Without a SoundFileOutput
// nothing is played at all.
//
// Threads: as any backend (WaveInBackend.h): the owner opens, starts, stops
// and closes; the source's own thread decodes, feeds the server and the
// device. SoundFileOutput may be set from any thread and is read by the
// source's thread.

#include <atomic>
#include <memory>
#include <string>

#include "platform/wavein/WaveIn.h"

namespace zorvane {

// Whether sound files are heard: one per window, shared with every file
// source it makes, so muting takes effect at once in the file playing.
class SoundFileOutput {
 public:
  void SetMuted(bool muted) { muted_.store(muted); }
  bool Muted() const { return muted_.load(); }

 private:
  std::atomic<bool> muted_{false};
};

WaveInSourceFactory SoundFileSource(std::string path, bool loop = false,
                                    std::shared_ptr<const SoundFileOutput> output = nullptr);

}  // namespace zorvane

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
// Threads: as any backend (WaveInBackend.h).

#include <string>

#include "platform/wavein/WaveIn.h"

namespace zorvane {

WaveInSourceFactory SoundFileSource(std::string path, bool loop = false);

}  // namespace zorvane

#pragma once

// The WAV file source of the wave-input layer: plays a 16-bit PCM file into
// the device in real time by the clock, as a recording device would deliver
// it. How tests and users analyse a recording:
//
//   SetWaveInSource(WavFileSource("speech.wav"));
//
// The file must be 22050 Hz mono, 44100 Hz mono or 44100 Hz stereo and have
// the requested rate; mono and stereo are converted into each other (stereo
// to mono by averaging the two channels). Anything else fails the open with
// WAVERR_BADFORMAT (or MMSYSERR_INVALPARAM for a damaged file,
// MMSYSERR_NODRIVER for one that cannot be read); WaveInOpenFailure() then
// says why. After the last sample nothing more is delivered.
//
// Threads: as any backend (WaveInBackend.h); the pacing runs on a thread of
// its own.

#include <string>

#include "platform/wavein/WaveIn.h"

namespace zorvane {

WaveInSourceFactory WavFileSource(std::string path);

}  // namespace zorvane

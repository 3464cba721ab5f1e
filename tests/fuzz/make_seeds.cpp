// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzz target's seed files: a short tone in each format the
// decoder is meant for, into the folder given.

#include <cstdio>
#include <string>

#include "tests/support/SoundFiles.h"

// Takes the output folder as its one argument and writes one short tone per table row into it,
// going on after a failure so that a single run reports each row that could not be written. The
// exit status is 2 for a wrong argument count, 1 if a writable format failed, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  struct Seed {
    const char* name;
    int format;
    int rate;
    int channels;
  };
  const Seed seeds[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
      {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 6},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 96000, 2},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1},
      {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
  };
  int status = 0;
  for (const Seed& seed : seeds) {
    zorvane::test::ToneFile tone;
    tone.format = seed.format;
    tone.rate = seed.rate;
    tone.channels = seed.channels;
    // A hundredth of a second keeps the seeds small: 441 samples a channel at 44100 Hz, 960 at
    // 96000 Hz.
    tone.seconds = 0.01;
    const std::string error =
        zorvane::test::WriteToneFile(std::string(argv[1]) + "/" + seed.name, tone);
    // An error counts only when CanWrite accepts the row's format, rate and channels, so a sound
    // library without MP3, say, leaves that seed out and the status stays 0.
    if (!error.empty() && zorvane::test::CanWrite(seed.format, seed.rate, seed.channels)) {
      std::fprintf(stderr, "%s: %s\n", seed.name, error.c_str());
      status = 1;
    }
  }
  return status;
}

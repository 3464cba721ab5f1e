// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reasons the sound sources give for a failure (WaveInOpenFailure,
// WaveInDeviceFailure, WaveInErrorText, SoundFileReader::Failure), which the
// program prints in English on standard error, said in Czech for the boxes
// the user reads: the sources' own phrases are translated, and what they
// quote (a file's name, a source's name, the system's or libsndfile's words
// where they are not among the known ones) is kept as it is. A reason no
// source gives comes back unchanged.
//
// Plain text functions over UTF-8; any thread.

#include <string>

namespace zorvane {

std::string CzechReason(const std::string& reason);

}  // namespace zorvane

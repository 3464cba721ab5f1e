// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How writing a video file fails: VideoError with one line saying what
// failed, FFmpeg's reason after it. Any thread.

#include <stdexcept>
#include <string>

namespace zorvane {

class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// FFmpeg's text for one of its error codes.
std::string AvErrorText(int code);
// Throws VideoError "`what`: FFmpeg's reason" when `code` is an error
// (negative), as FFmpeg's calls return them.
void CheckAv(int code, const std::string& what);

}  // namespace zorvane

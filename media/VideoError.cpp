// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/VideoError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zorvane {

// Turns FFmpeg's negative return codes into VideoError with readable text; zero and positive
// results pass through CheckAv without effect.
std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void CheckAv(int code, const std::string& what) {
  if (code < 0)
    throw VideoError(what + ": " + AvErrorText(code));
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `zorvane --render INPUT --output OUTPUT ...`: the render from the command
// line, without a window. It checks the options and the files first (a
// wrong one ends with one line on standard error and status 2 before any
// work), then draws on Mesa's surfaceless EGL where it is there (no display
// needed) or else on the desktop's platform, with a progress line on
// standard error. SIGINT and SIGTERM stop it with a file that plays up to
// the last frame and status 130 or 143.
//
// Main thread, before any QGuiApplication exists; returns the exit status.

#include <string>
#include <vector>

namespace zorvane {

int RunRenderCommand(const std::vector<std::string>& arguments);

}  // namespace zorvane

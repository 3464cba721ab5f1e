// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether there is a display to open windows on. Without one Qt aborts with a
// core dump and advice about reinstalling; the program says instead, in one
// line on standard error, that no display was found, and ends with status 1.
//
// Main thread, before the application object exists.

#include <QtGlobal>
#include <string>

namespace zorvane {

// Exit status when no display was found.
inline constexpr int kExitNoDisplay = 1;

// Empty when the environment names a display (DISPLAY or WAYLAND_DISPLAY) or
// a platform of its own (QT_QPA_PLATFORM); otherwise the reason, one line
// without a newline.
std::string MissingDisplayReason();

// While it lives, Qt failing to open its platform (a DISPLAY that names no
// running server, say) prints "PROGRAM: no display found (REASON)" and ends
// the process with kExitNoDisplay. What Qt prints about the platform
// meanwhile is held back and passed on when the guard goes, so a start that
// works prints what it always did.
class DisplayFailureGuard {
 public:
  explicit DisplayFailureGuard(std::string program);
  ~DisplayFailureGuard();
  DisplayFailureGuard(const DisplayFailureGuard&) = delete;
  DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program keeps its two stored texts (credits and banner) only in
// scrambled form. Each byte is unscrambled on its own: subtract a small
// constant, exclusive-or with a key taken from the lowest bits of TextKeyBase.
//
// GUI thread (TextKeyBase is a plain global); the build's generator uses the
// same functions on its own thread of control.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane {

// 0 at load; the main window gives it kTextKeyBaseValue before anything is
// unscrambled.
extern int32_t TextKeyBase;
inline constexpr int32_t kTextKeyBaseValue = 0x5E3A;

// Runs anew at every use; nothing is cached.
std::string UnscrambleText(std::string_view stored);

// The inverse of UnscrambleText under the same TextKeyBase.
std::string ScrambleText(std::string_view text);

}  // namespace zorvane

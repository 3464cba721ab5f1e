// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Virtual-key numbers of the keys the main window's key handlers know, from
// Qt's key events. Plain logic over Qt's key codes; any thread.

#include <Qt>
#include <cstdint>

namespace zorvane {

inline constexpr int kVkReturn = 13;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkHome = 36;
inline constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
inline constexpr int kVkAdd = 107;       // numeric keypad +
inline constexpr int kVkSubtract = 109;  // numeric keypad -

// The virtual-key number of a Qt key: letters A..Z 65..90 and digits 48..57
// whatever the case, Escape, Return and keypad Enter, Home, the arrows,
// keypad + and -; 0 for any other key.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VirtualKeys.h"

namespace zorvane {

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Qt's letter and digit codes are the virtual-key numbers (upper case).
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return qtKey;
  // Qt reports one code for plus on the main row and on the keypad, and likewise for minus, so
  // this modifier tells them apart: keypad plus gives 107, main-row plus 0. Digits pass above
  // without this test.
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  switch (qtKey) {
    case Qt::Key_Escape:
      return kVkEscape;
    case Qt::Key_Return:
    // The keypad's Enter, which callers cannot tell from Return.
    case Qt::Key_Enter:
      return kVkReturn;
    case Qt::Key_Home:
      return kVkHome;
    case Qt::Key_Left:
      return kVkLeft;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Right:
      return kVkRight;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Plus:
      return keypad ? kVkAdd : 0;
    case Qt::Key_Minus:
      return keypad ? kVkSubtract : 0;
    default:
      return 0;
  }
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/WheelTarget.h"

namespace zorvane {

QPointer<QWidget> WheelTarget;

}  // namespace zorvane

#include "controls/WheelTarget.h"

namespace zorvane {

QPointer<QWidget> WheelTarget;

}  // namespace zorvane

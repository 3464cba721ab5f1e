// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The knob bitmaps compiled into the program (KNOB26, KNOB85, KNOB85D and the
// dots CTECKA1 .. STECKA2), loaded by name.
//
// GUI thread (QImage from the resources).

#include <QImage>
#include <QString>

namespace zorvane {

// The named bitmap in 32-bit RGB, or a null image for an unknown name.
QImage LoadKnobBitmap(const QString& name);

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a user sees of a window's controls, and where it fails to fit.
//
// Each shown control has visible parts, in window pixels, measured the way
// the style paints them:
// - a label: its text, as the label aligns it in its contents;
// - a check box or radio button: its indicator and its text (the "&" of an
//   accelerator takes no room);
// - a push button: its bevel (the whole button), and its text must fit the
//   bevel's contents;
// - a group box: its frame and its title; its children's parts must lie
//   inside the frame's inner area, below the title;
// - anything else (knobs, track bars): the whole widget.
//
// LayoutFaults lists, one line each: a part outside its parent (or outside
// the group's inner area), a part outside the window, a widget that reaches
// past its parent, a text wider or taller than the room its control gives
// it, and a part of one control under another control (which would also
// take its clicks). GUI thread only.

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace zorvane::test {

struct VisiblePart {
  const QWidget* control;
  QString what;  // "text", "indicator", "frame", ...
  QRect rect;    // window pixels
};

std::vector<VisiblePart> VisibleParts(const QWidget* window);
QStringList LayoutFaults(const QWidget* window);

}  // namespace zorvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How every tool window ("Pohled", "Stav 3D vykreslovače", "Detektor") is
// built, in one order:
//   1. the window's font, MS Sans Serif 11 pixels, so every control its
//      description creates inherits it;
//   2. the description itself (setupUi) and the window's own fonts, by the
//      caller's `describe`;
//   3. the client area's fixed size;
//   4. the captions fitted to their fonts (FitCaptions), and each label whose
//      text changes fitted to the widest text it can show;
//   5. mouse tracking on the window and on the controls whose mouse moves
//      decide the wheel target, with the window filtering their events.
//
// GUI thread only.

#include <QSize>
#include <QStringList>
#include <Qt>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace zorvane {

// A tool window: its own small frame, transient for its owner (the main
// window): above it and minimised with it, but behind another program's
// window when that one is raised.
inline constexpr Qt::WindowFlags kToolWindowFlags = Qt::Tool;

struct ToolWindowControls {
  // Watched by the window's event filter: moves without a button reach it.
  std::vector<QWidget*> pointed;
  // Labels whose text changes, each with every text it can show.
  std::vector<std::pair<QLabel*, QStringList>> changingCaptions;
};

void BuildToolWindow(QWidget& window, QSize clientArea,
                     const std::function<ToolWindowControls()>& describe);

}  // namespace zorvane

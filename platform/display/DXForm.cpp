// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/DXForm.h"

#include <QScreen>

namespace zorvane {

TDXForm::TDXForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TDXForm::CoverScreen() {
  savedPlacement_ = saveGeometry();
  placementSaved_ = !savedPlacement_.isEmpty();
  // No border: the window may take the whole screen.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Without a window manager that handles the full-screen state, the window
  // covers the screen by itself.
  if (const QScreen* desktop = screen())
    setGeometry(desktop->geometry());
}

void TDXForm::RestorePlacement(QSize fixedClientSize) {
  setFixedSize(fixedClientSize);
  if (placementSaved_)
    restoreGeometry(savedPlacement_);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TDXForm: the form base of the window that carries the display. It keeps
// the window's placement across a switch to full screen: CoverScreen saves
// the placement and turns the window into a borderless one over the whole
// screen at the desktop's own resolution (a Linux desktop does not switch
// display modes for a program); RestorePlacement brings back the fixed client
// size and the saved placement.
//
// GUI thread only.

#include <QByteArray>
#include <QSize>
#include <QWidget>

namespace zorvane {

class TDXForm : public QWidget {
  Q_OBJECT

 public:
  explicit TDXForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

 protected:
  void CoverScreen();
  void RestorePlacement(QSize fixedClientSize);

 private:
  QByteArray savedPlacement_;
  bool placementSaved_ = false;
};

}  // namespace zorvane

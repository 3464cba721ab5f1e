// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TTrackBarW: a horizontal slider with ticks whose wheel handling is the
// program's own. The mouse moving over it makes it the WheelTarget; the tool
// window's wheel handler then calls WheelStep, which moves the position by
// WheelSens thousandths of the range per notch. The slider's own wheel
// handling is switched off: wheel events go on to the window.
//
// Min, Max and Position are QSlider's minimum, maximum and value; its
// valueChanged is the change event, raised only when the position really
// changes.
//
// GUI thread only.

#include <QSlider>
#include <cstdint>

namespace zorvane {

class TTrackBarW : public QSlider {
  Q_OBJECT
  Q_PROPERTY(int WheelSens READ WheelSens WRITE setWheelSens)
  Q_PROPERTY(bool WheelRevers READ WheelRevers WRITE setWheelRevers)

 public:
  explicit TTrackBarW(QWidget* parent = nullptr);

  int32_t WheelSens() const { return wheelSens_; }
  // Clamped to 0..1000; 0 switches the wheel off.
  void setWheelSens(int32_t sens);
  bool WheelRevers() const { return wheelRevers_; }
  void setWheelRevers(bool revers) { wheelRevers_ = revers; }

  // One wheel movement (120 per notch). Turning away from the user (positive)
  // lowers the position unless WheelRevers: the opposite of the knob. The
  // position stops at the ends. Returns false and changes nothing when the
  // range is empty, WheelSens is 0 or the track bar is disabled.
  bool WheelStep(int32_t wheelDelta);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  // Ignored, so the window's wheel handler gets the event.
  void wheelEvent(QWheelEvent* event) override;

 private:
  int32_t wheelSens_ = 50;
  bool wheelRevers_ = false;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TKnobB: the knob the program places in its windows. It paints itself from
// bitmaps compiled into the program: a face for its Size (a small knob, a
// large one, a large one with a numeric readout in the middle) and a pointer
// dot for its Color that circles the centre at Angle, grey while disabled.
// The face's corners take the colour of the window behind the knob.
//
// A new knob is a red 85 x 85 readout knob with the range 0..100.
//
// GUI thread only.

#include <QColor>
#include <QImage>
#include <cstdint>

#include "controls/KnobX.h"

namespace zorvane {

class TKnobB : public TKnobX {
  Q_OBJECT
  Q_PROPERTY(TKnobSize Size READ Size WRITE setSize)
  Q_PROPERTY(TKnobColor Color READ Color WRITE setColor)

 public:
  enum TKnobColor { kcRed, kcGreen, kcBlue };
  Q_ENUM(TKnobColor)
  // ksMaly 26 x 26, ksVelky 85 x 85, ksDigital 85 x 85 with the readout.
  enum TKnobSize { ksMaly, ksVelky, ksDigital };
  Q_ENUM(TKnobSize)

  explicit TKnobB(QWidget* parent = nullptr);

  TKnobSize Size() const { return size_; }
  TKnobColor Color() const { return color_; }
  // Loads the face, sets the geometry and the fixed widget size
  // (Diameter x Diameter), reloads the dot. Setting the same size does
  // nothing.
  void setSize(TKnobSize size);
  // Reloads the dot and the readout colour (the dot stays grey while the knob
  // is disabled).
  void setColor(TKnobColor color);

  // Half the dot bitmap's width, integer division.
  int32_t DotHalf() const { return dotHalf_; }
  // Colour of the readout digits: that of the last enabled Color.
  QColor DigitColor() const { return digitColor_; }
  // The face as last painted, corners included; the dot as loaded.
  const QImage& FaceBitmap() const { return faceBitmap_; }
  const QImage& DotBitmap() const { return dotBitmap_; }

  // Paints at once rather than waiting for the next repaint.
  void Redraw() override;

  QSize sizeHint() const override { return {Diameter(), Diameter()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enabling or disabling swaps the dot.
  void changeEvent(QEvent* event) override;

 private:
  // Picks the dot for Color, size class and enabled state; while enabled the
  // readout colour follows Color.
  void LoadDot();
  // When the parent's background differs from the face's corner pixel, fills
  // the four corner areas with it; the face keeps the result.
  void MatchCornersToParent();

  TKnobSize size_ = ksMaly;
  TKnobColor color_ = kcRed;
  int32_t dotHalf_ = 0;
  QColor digitColor_;
  QImage faceBitmap_;
  QImage dotBitmap_;
};

}  // namespace zorvane

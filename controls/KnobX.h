// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TKnobX: the base of the program's rotary knob. It holds an integer Value in
// DolniMez..HorniMez and shows it as a pointer turned to Angle. The left mouse
// button points it (the pointer jumps to the mouse's direction from the centre
// and follows it while the button is held, also outside the knob); the wheel
// steps it through WheelStep, called by the tool window for the WheelTarget.
// How the knob looks is up to a descendant: it sets the geometry and replaces
// Redraw.
//
// A plain Qt widget without a native window of its own: it paints into its
// parent window's surface. The arithmetic lives in KnobScale.
//
// GUI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>

#include "controls/KnobScale.h"

class QMouseEvent;

namespace zorvane {

class TKnobX : public QWidget {
  Q_OBJECT
  // Applied in this order by window descriptions: the bounds before Value.
  Q_PROPERTY(int WheelSens READ WheelSens WRITE setWheelSens)
  Q_PROPERTY(bool WheelRevers READ WheelRevers WRITE setWheelRevers)
  Q_PROPERTY(int DolniMez READ DolniMez WRITE setDolniMez)
  Q_PROPERTY(int HorniMez READ HorniMez WRITE setHorniMez)
  Q_PROPERTY(int Value READ Value WRITE setValue)
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

 public:
  int32_t Value() const { return scale_.Value(); }
  int32_t DolniMez() const { return scale_.DolniMez(); }
  int32_t HorniMez() const { return scale_.HorniMez(); }
  float Angle() const { return scale_.Angle(); }
  float StartAngle() const { return scale_.StartAngle(); }
  float EndAngle() const { return scale_.EndAngle(); }
  float AnglePerUnit() const { return scale_.AnglePerUnit(); }
  int32_t WheelSens() const { return scale_.WheelSens(); }
  bool WheelRevers() const { return scale_.WheelRevers(); }
  // Text stored with the knob; nothing draws it.
  const QString& Caption() const { return caption_; }

  int32_t Diameter() const { return diameter_; }
  int32_t CenterX() const { return centerX_; }
  int32_t CenterY() const { return centerY_; }
  int32_t DotRadius() const { return dotRadius_; }
  int32_t DigitHeight() const { return digitHeight_; }

  // A v equal to Value does nothing. Otherwise v is clamped into the range,
  // the pointer takes its angle, the knob redraws, then OnChangeS and
  // OnChange are raised (also when clamping left Value where it was).
  void setValue(int32_t v);
  // Bound setters: they keep HorniMez above DolniMez by moving the range.
  // If Value falls outside, it follows through the value setter (with its
  // events); otherwise only the pointer moves, without events.
  void setDolniMez(int32_t v);
  void setHorniMez(int32_t v);
  // Clamped to 0..1000; 0 switches the wheel off.
  void setWheelSens(int32_t sens) { scale_.SetWheelSens(sens); }
  void setWheelRevers(bool revers) { scale_.SetWheelRevers(revers); }
  void setCaption(const QString& caption) { caption_ = caption; }

  // Turns the knob by one wheel movement (120 per notch, positive away from
  // the user raises Value unless WheelRevers). Returns false and changes
  // nothing when the wheel is off or the knob is disabled.
  bool WheelStep(int32_t wheelDelta);

  // Refreshes the knob's picture. Here: a deferred repaint.
  virtual void Redraw();

 signals:
  // After a change of Value, OnChangeS first, then OnChange with the value.
  void OnChangeS(zorvane::TKnobX* sender);
  void OnChange(zorvane::TKnobX* sender, int32_t v);
  // Left button released without Ctrl, with the current Value.
  void OnSet(zorvane::TKnobX* sender, int32_t v);
  // Left button released with Ctrl held.
  void OnCtrlClick(zorvane::TKnobX* sender);
  // Every mouse move over the knob (or, with a button held, anywhere),
  // before the pointer follows it.
  void OnMouseMove(zorvane::TKnobX* sender, Qt::KeyboardModifiers modifiers,
                   Qt::MouseButtons buttons, int32_t x, int32_t y);

 protected:
  // Only descendants create knobs; they set the geometry and the initial
  // values.
  explicit TKnobX(QWidget* parent);

  void SetGeometryFields(int32_t diameter, int32_t centerX, int32_t centerY, int32_t dotRadius);
  void SetDigitHeight(int32_t height) { digitHeight_ = height; }

  // Left button only; a press with Ctrl held does not point the knob. The
  // events are taken here and do not reach the parent.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Repaints and raises what a KnobScale call reports.
  void Apply(KnobChange change);
  void PointAt(const QMouseEvent& event);

  KnobScale scale_;
  QString caption_;
  int32_t diameter_ = 0;
  int32_t centerX_ = 0;
  int32_t centerY_ = 0;
  int32_t dotRadius_ = 0;
  int32_t digitHeight_ = 0;
};

}  // namespace zorvane

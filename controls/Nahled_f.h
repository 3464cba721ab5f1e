// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view window "Pohled": the five camera and column knobs, the display
// switches (surface, columns, automatic motion, freeze), the grid size and a
// hidden start/stop button. It keeps no state beyond its controls: the knobs
// are read by the frame, and each switch's handler writes its setting at once,
// whether the user clicks it or code changes it.
//
// Moving the mouse over a label makes its knob the WheelTarget (shared by the
// tool windows); the wheel anywhere in the window turns that knob if the
// target is a knob, and nothing otherwise.
//
// GUI thread only.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TNahledF;
}

namespace zorvane {

class SpectrumState;
class TKnobB;
class TRadioGroup;

class TNahledF : public QWidget {
  Q_OBJECT

 public:
  // A tool window transient for `owner`: above it, but not above other
  // programs' windows. Created hidden; closing it only hides it. `spectrum` is the main window's
  // grid and display settings, which the switches and the grid size write; it must outlive the
  // window.
  TNahledF(SpectrumState& spectrum, QWidget* owner = nullptr);
  ~TNahledF() override;

  // Set by the main window: the frame timer's interval (ms), and its
  // start/stop switch of sound capture.
  std::function<void(int intervalMs)> SetFrameInterval;
  std::function<void()> StartStop;

  void ChPlochaClick();
  void ChSloupceClick();
  void ChPohybClick();
  void ChZmrazitClick();
  void RGRastrClick(TRadioGroup* sender);
  void TlStartClick();

  // Turns every knob back to the value it started with, through its value
  // setter, so each raises its change events as a turn by the user does.
  void SetStartView();

  // The grid size an item caption stands for: its first two characters read
  // as a number, 24 when they are not one.
  static int GridSizeOfItem(const QString& caption);

  TKnobB* KnUhPoh;
  TKnobB* KnobB1;
  TKnobB* KnobB2;
  TKnobB* KnSirka;
  TKnobB* KnVyska;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QCheckBox* ChPlocha;
  QCheckBox* ChSloupce;
  QCheckBox* ChPohyb;
  QCheckBox* ChZmrazit;
  TRadioGroup* RGRastr;
  QPushButton* TlStart;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpectrumState& spectrum_;
  std::unique_ptr<Ui::TNahledF> ui_;
  // Each knob with the value the window description gave it.
  std::vector<std::pair<TKnobB*, int32_t>> startValues_;
};

}  // namespace zorvane

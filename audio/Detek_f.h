// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The detector window "Detektor": which part of the spectrum feeds the
// history grid (the start frequency), the level shift, and the linear or
// logarithmic amplitude. It keeps no state beyond its controls: each handler
// writes the spectrum state's StartBin, LevelGain or LogAmplitude at once,
// and runs whether the user moves the control or code changes it.
//
// The mouse moving over a label or the check box decides which control the
// wheel steps (WheelTarget, shared by the tool windows); the wheel anywhere in
// the window steps that control if it is a wheel track bar.
//
// GUI thread only.

#include <QLocale>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;

namespace Ui {
class TDetekF;
}

namespace zorvane {

class SpectrumState;
class TTrackBarW;

class TDetekF : public QWidget {
  Q_OBJECT

 public:
  // A tool window transient for `owner`: above it, but not above other
  // programs' windows. Created hidden; closing it only hides it. Sets the
  // StartBin and LevelGain of `spectrum` (which must outlive the window)
  // from the track bars' start positions.
  explicit TDetekF(SpectrumState& spectrum, QWidget* owner = nullptr);
  ~TDetekF() override;

  void LiFreqChange();
  void LiUrovenChange();
  void ChLogaritClick();

  // `value` in fixed point with exactly two decimals (rounded) and the
  // locale's decimal separator, never grouped: "2153,32" in Czech.
  static QString FixedTwoDecimals(double value, const QLocale& locale);
  // "21.53 Hz": the frequency of FFT bin `position`, two decimals.
  static QString FrequencyCaption(int position, const QLocale& locale);
  // "-3.00 dB": the level shift itself, two decimals.
  static QString LevelCaption(int position, const QLocale& locale);

  // The automatic level's `gain` shown on LiUroven: the nearest position,
  // or the end of the bar when the gain lies beyond it. LevelGain keeps
  // `gain` itself, and LevelShiftMoved is not called.
  void ShowGain(float gain);
  // Called when LiUroven moves other than through ShowGain: by the user, the
  // wheel or code.
  std::function<void()> LevelShiftMoved;

  QCheckBox* ChLogarit;
  TTrackBarW* LiFreq;
  QLabel* Label1;
  QLabel* LaFreq;
  QLabel* Label2;
  TTrackBarW* LiUroven;
  QLabel* LaUroven;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpectrumState& spectrum_;
  std::unique_ptr<Ui::TDetekF> ui_;
  bool showingGain_ = false;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/Detek_f.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "audio/SpectrumState.h"
#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"
#include "platform/Fonts.h"
#include "platform/ToolWindow.h"
#include "ui_Detek_f.h"

namespace zorvane {

namespace {

// Ties two track bars and a check box to a shared SpectrumState: a control's change signal runs a
// handler that writes the matching field, and the track bars' handlers also refresh their
// captions. ShowGain passes through the same level handler, with a flag that holds back the
// callback. Mouse moves choose the wheel's target, which a later wheel event steps.
constexpr double kBinHz = 10.7666;  // 44100 Hz / 4096 points

}  // namespace

TDetekF::TDetekF(SpectrumState& spectrum, QWidget* owner)
    : QWidget(owner, kToolWindowFlags), spectrum_(spectrum), ui_(std::make_unique<Ui::TDetekF>()) {
  // The callback fills the widget pointers, so it has to run before the connects below use them.
  BuildToolWindow(*this, {356, 82}, [this] {
    ui_->setupUi(this);
    ChLogarit = ui_->ChLogarit;
    LiFreq = ui_->LiFreq;
    Label1 = ui_->Label1;
    LaFreq = ui_->LaFreq;
    Label2 = ui_->Label2;
    LiUroven = ui_->LiUroven;
    LaUroven = ui_->LaUroven;
    for (QLabel* value : {LaFreq, LaUroven})
      value->setFont(PixelFont(QStringLiteral("Arial"), 16, true));
    // Every caption a position can give, so none is ever cut.
    QStringList frequencies, levels;
    for (int p = LiFreq->minimum(); p <= LiFreq->maximum(); ++p)
      frequencies << FrequencyCaption(p, QLocale());
    for (int p = LiUroven->minimum(); p <= LiUroven->maximum(); ++p)
      levels << LevelCaption(p, QLocale());
    return ToolWindowControls{{ChLogarit, Label1, LaFreq, Label2, LaUroven},
                              {{LaFreq, frequencies}, {LaUroven, levels}}};
  });

  connect(LiFreq, &QSlider::valueChanged, this, &TDetekF::LiFreqChange);
  connect(LiUroven, &QSlider::valueChanged, this, &TDetekF::LiUrovenChange);
  connect(ChLogarit, &QCheckBox::toggled, this, &TDetekF::ChLogaritClick);

  // valueChanged fires only on a change, so the start positions reach the spectrum and captions
  // through these direct calls.
  LiFreqChange();
  LiUrovenChange();
}

// Defined here, where Ui::TDetekF is complete, as unique_ptr needs to delete it.
TDetekF::~TDetekF() = default;

QString TDetekF::FixedTwoDecimals(double value, const QLocale& locale) {
  // QLocale::toString would group the digits ("2 153,32"); the caption keeps
  // only the locale's decimal separator.
  QString text = QString::number(value, 'f', 2);
  // QString::number writes '.' whatever the locale, so this finds exactly one for a finite value.
  text.replace(u'.', locale.decimalPoint());
  return text;
}

QString TDetekF::FrequencyCaption(int position, const QLocale& locale) {
  return FixedTwoDecimals(position * kBinHz, locale) + QStringLiteral(" Hz");
}

QString TDetekF::LevelCaption(int position, const QLocale& locale) {
  return FixedTwoDecimals(position, locale) + QStringLiteral(" dB");
}

void TDetekF::ShowGain(float gain) {
  // setValue runs LiUrovenChange before it returns, but not when the position stays the same; the
  // flag is therefore cleared here and not in the handler.
  showingGain_ = true;
  LiUroven->setValue(std::clamp(ShiftForGain(gain), LiUroven->minimum(), LiUroven->maximum()));
  showingGain_ = false;
  // Comes after setValue because the handler stores the gain of the whole-number position, which
  // would overwrite the exact one.
  spectrum_.LevelGain = gain;
}

void TDetekF::LiFreqChange() {
  spectrum_.StartBin = LiFreq->value();
  LaFreq->setText(FrequencyCaption(LiFreq->value(), QLocale()));
}

void TDetekF::LiUrovenChange() {
  LaUroven->setText(LevelCaption(LiUroven->value(), QLocale()));
  // Stored before LevelShiftMoved runs, so the callback already sees the new gain.
  spectrum_.LevelGain = GainForShift(LiUroven->value());
  if (!showingGain_ && LevelShiftMoved)
    LevelShiftMoved();
}

void TDetekF::ChLogaritClick() {
  spectrum_.LogAmplitude = ChLogarit->isChecked();
}

void TDetekF::mouseMoveEvent(QMouseEvent* event) {
  TargetFreeArea(this, *event);
  QWidget::mouseMoveEvent(event);
}

bool TDetekF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    // A label stands for the track bar it describes. The event is only observed and still goes on
    // to the base filter.
    if (watched == Label1 || watched == LaFreq)
      WheelTarget = LiFreq;
    else if (watched == Label2 || watched == LaUroven)
      WheelTarget = LiUroven;
    else if (watched == ChLogarit)
      WheelTarget = ChLogarit;
  }
  return QWidget::eventFilter(watched, event);
}

void TDetekF::wheelEvent(QWheelEvent* event) {
  StepWheelTarget<TTrackBarW>(*event);
}

}  // namespace zorvane

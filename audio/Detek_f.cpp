#include "audio/Detek_f.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "audio/SpectrumState.h"
#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"
#include "platform/Fonts.h"
#include "ui_Detek_f.h"

namespace zorvane {

namespace {

constexpr double kBinHz = 10.7666;       // 44100 Hz / 4096 points
constexpr double kGainPerStep = 0.1513;  // natural log of the level factor per step

}  // namespace

TDetekF::TDetekF(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TDetekF>()) {
  ui_->setupUi(this);
  ChLogarit = ui_->ChLogarit;
  LiFreq = ui_->LiFreq;
  Label1 = ui_->Label1;
  LaFreq = ui_->LaFreq;
  Label2 = ui_->Label2;
  LiUroven = ui_->LiUroven;
  LaUroven = ui_->LaUroven;

  setFixedSize(356, 82);
  setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
  for (QLabel* value : {LaFreq, LaUroven})
    value->setFont(PixelFont(QStringLiteral("Arial"), 16, true));
  FitCaptions(this);

  // Moves without a button reach the handlers that set the wheel target.
  setMouseTracking(true);
  for (QWidget* w : {static_cast<QWidget*>(ChLogarit), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(LaFreq), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(LaUroven)}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }

  connect(LiFreq, &QSlider::valueChanged, this, &TDetekF::LiFreqChange);
  connect(LiUroven, &QSlider::valueChanged, this, &TDetekF::LiUrovenChange);
  connect(ChLogarit, &QCheckBox::toggled, this, &TDetekF::ChLogaritClick);

  LiFreqChange();
  LiUrovenChange();
}

TDetekF::~TDetekF() = default;

QString TDetekF::FrequencyCaption(int position, const QLocale& locale) {
  return locale.toString(position * kBinHz, 'f', 2) + QStringLiteral(" Hz");
}

QString TDetekF::LevelCaption(int position, const QLocale& locale) {
  return locale.toString(static_cast<double>(position), 'f', 2) + QStringLiteral(" dB");
}

float TDetekF::GainForShift(int position) {
  return static_cast<float>(std::exp(position * kGainPerStep));
}

void TDetekF::LiFreqChange() {
  StartBin = LiFreq->value();
  LaFreq->setText(FrequencyCaption(LiFreq->value(), QLocale()));
}

void TDetekF::LiUrovenChange() {
  LaUroven->setText(LevelCaption(LiUroven->value(), QLocale()));
  LevelGain = GainForShift(LiUroven->value());
}

void TDetekF::ChLogaritClick() {
  LogAmplitude = ChLogarit->isChecked();
}

void TDetekF::mouseMoveEvent(QMouseEvent* event) {
  TargetFreeArea(this, *event);
  QWidget::mouseMoveEvent(event);
}

bool TDetekF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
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

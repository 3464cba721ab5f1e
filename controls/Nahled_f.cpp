// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/Nahled_f.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include "audio/SpectrumState.h"
#include "controls/KnobB.h"
#include "controls/RadioGroup.h"
#include "controls/WheelTarget.h"
#include "platform/ToolWindow.h"
#include "ui_Nahled_f.h"

namespace zorvane {

namespace {

// Ties the view window's controls to the shared SpectrumState and to two callbacks set from
// outside. The constructor builds the widgets, notes each knob's value and only then connects the
// signals, so states set while building reach no handler here. Each handler writes its setting
// directly or calls its callback. Mouse moves choose the shared WheelTarget, and wheelEvent later
// steps whatever it holds.
constexpr int kMotionIntervalMs = 16;
constexpr int kFastIntervalMs = 1;
constexpr int kDefaultGridSize = 24;

}  // namespace

TNahledF::TNahledF(SpectrumState& spectrum, QWidget* owner)
    : QWidget(owner, kToolWindowFlags), spectrum_(spectrum), ui_(std::make_unique<Ui::TNahledF>()) {
  BuildToolWindow(*this, {182, 227}, [this] {
    ui_->setupUi(this);
    KnUhPoh = ui_->KnUhPoh;
    KnobB1 = ui_->KnobB1;
    KnobB2 = ui_->KnobB2;
    KnSirka = ui_->KnSirka;
    KnVyska = ui_->KnVyska;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;
    Label5 = ui_->Label5;
    ChPlocha = ui_->ChPlocha;
    ChSloupce = ui_->ChSloupce;
    ChPohyb = ui_->ChPohyb;
    ChZmrazit = ui_->ChZmrazit;
    RGRastr = ui_->RGRastr;
    TlStart = ui_->TlStart;
    // The same widgets that eventFilter tells apart below; keep the two lists in step.
    return ToolWindowControls{{Label1, Label2, Label3, Label4, Label5, ChPlocha, TlStart}, {}};
  });

  // Needs the lambda above to have run: the knob pointers are not set before that.
  for (TKnobB* knob : {KnUhPoh, KnobB1, KnobB2, KnSirka, KnVyska})
    startValues_.emplace_back(knob, knob->Value());

  connect(ChPlocha, &QCheckBox::toggled, this, &TNahledF::ChPlochaClick);
  connect(ChSloupce, &QCheckBox::toggled, this, &TNahledF::ChSloupceClick);
  connect(ChPohyb, &QCheckBox::toggled, this, &TNahledF::ChPohybClick);
  connect(ChZmrazit, &QCheckBox::toggled, this, &TNahledF::ChZmrazitClick);
  connect(RGRastr, &TRadioGroup::OnClick, this, &TNahledF::RGRastrClick);
  connect(TlStart, &QPushButton::clicked, this, &TNahledF::TlStartClick);
}

// Defined here because the unique_ptr must see the complete Ui::TNahledF, which the header only
// declares.
TNahledF::~TNahledF() = default;

void TNahledF::SetStartView() {
  for (const auto& [knob, value] : startValues_)
    knob->setValue(value);
}

void TNahledF::ChPlochaClick() {
  spectrum_.ShowSurface = ChPlocha->isChecked();
}

void TNahledF::ChSloupceClick() {
  spectrum_.ShowColumns = ChSloupce->isChecked();
}

void TNahledF::ChPohybClick() {
  // Calling an empty std::function would throw, so a toggle before the callback is set has no
  // effect and is not repeated later.
  if (SetFrameInterval)
    SetFrameInterval(ChPohyb->isChecked() ? kMotionIntervalMs : kFastIntervalMs);
}

void TNahledF::ChZmrazitClick() {
  spectrum_.Frozen = ChZmrazit->isChecked();
}

int TNahledF::GridSizeOfItem(const QString& caption) {
  // Strictly digits (after an optional sign): "7 " is not a number here.
  const QString t = caption.left(2);
  // "32 x 32" gives 32, while "8x8" is cut to "8x" and falls back to 24.
  const int firstDigit = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
  // Catches an empty caption and a lone sign, which the digit loop would let through.
  if (t.size() <= firstDigit)
    return kDefaultGridSize;
  for (int i = firstDigit; i < t.size(); ++i)
    if (t[i] < u'0' || t[i] > u'9')
      return kDefaultGridSize;
  return t.toInt();
}

void TNahledF::RGRastrClick(TRadioGroup* sender) {
  // The wheel stops turning the knob last pointed at.
  WheelTarget = sender;
  const int item = RGRastr->ItemIndex();
  // With nothing selected the caption is empty, so the grid becomes 24 by 24.
  const int n = GridSizeOfItem(item >= 0 ? RGRastr->Items().value(item) : QString());
  spectrum_.SetGridSize(n, n);
}

void TNahledF::TlStartClick() {
  if (StartStop)
    StartStop();
}

void TNahledF::mouseMoveEvent(QMouseEvent* event) {
  TargetFreeArea(this, *event);
  QWidget::mouseMoveEvent(event);
}

bool TNahledF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    // A label stands in for its knob. The check box and the button become the target themselves,
    // which stops the wheel from turning the previous knob.
    if (watched == Label1)
      WheelTarget = KnUhPoh;
    else if (watched == Label2)
      WheelTarget = KnobB1;
    else if (watched == Label3)
      WheelTarget = KnobB2;
    else if (watched == Label4)
      WheelTarget = KnSirka;
    else if (watched == Label5)
      WheelTarget = KnVyska;
    else if (watched == ChPlocha || watched == TlStart)
      WheelTarget = static_cast<QWidget*>(watched);
  }
  // The move is only observed; the base class's result lets it go on to the widget.
  return QWidget::eventFilter(watched, event);
}

void TNahledF::wheelEvent(QWheelEvent* event) {
  // A target that is not a TKnobX, such as a TTrackBarW from another window, fails the cast and
  // stays put.
  StepWheelTarget<TKnobX>(*event);
}

}  // namespace zorvane

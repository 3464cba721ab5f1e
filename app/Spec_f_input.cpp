// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's direct input: key preview and the key table, the popup
// menu, dragging on the display, the mouse turning, the wheel, full screen
// and back, and the screen saver held off while the window is active.

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>

#include "app/Spec_f.h"
#include "app/VirtualKeys.h"
#include "audio/Detek_f.h"
#include "base/Rounding.h"
#include "controls/KnobB.h"
#include "controls/Nahled_f.h"
#include "controls/RadioGroup.h"
#include "platform/FreedMemory.h"
#include "platform/ScreenSaverInhibitor.h"
#include "scene/Stav3D_f.h"

namespace zorvane {

namespace {

constexpr int kVkA = 'A', kVkC = 'C', kVkF = 'F', kVkI = 'I', kVkL = 'L', kVkM = 'M', kVkN = 'N',
              kVkO = 'O', kVkP = 'P', kVkS = 'S', kVkT = 'T', kVkU = 'U', kVkW = 'W', kVkZ = 'Z';
constexpr int kTurnPerCount = 2;  // KnobB1 steps per pixel across
constexpr int kTiltPerCount = 5;  // KnUhPoh steps per pixel towards the user
constexpr double kWheelDivisor = 10.0;

void Toggle(QCheckBox* box) {
  box->setChecked(!box->isChecked());
}

// One clamped step of a radio group's selection; the same item again does
// nothing.
void StepSelection(TRadioGroup* group, int step) {
  const int count = static_cast<int>(group->Items().size());
  int i = group->ItemIndex() + step;
  if (i < 0)
    i = 0;
  else if (i >= count)
    i = count - 1;
  group->setItemIndex(i);
}

void ShowToolWindow(QWidget* window) {
  window->show();
  window->raise();
}

}  // namespace

bool TSpecF::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Taken where the window system delivers it, to this window's own window,
  // before any control sees it, and so once per key event (an ignored key
  // event travels on up the controls' parents).
  // While a popup menu is open its keys are the menu's: on Wayland they still
  // arrive at this window (the compositor keeps the keyboard focus on the
  // popup's parent), and Escape closing the menu must not close the window.
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
      watched == static_cast<QObject*>(windowHandle()) &&
      QApplication::activePopupWidget() == nullptr) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int vk = VirtualKeyOf(key->key(), key->modifiers());
    if (type == QEvent::KeyPress)
      FormKeyDown(vk, key->modifiers());
    else if (!key->isAutoRepeat())  // a held key repeats its press, releases once
      FormKeyUp(vk, key->modifiers());
  }
  // The first exposure comes after the window manager has placed the window.
  if (type == QEvent::Expose && watched == static_cast<QObject*>(windowHandle()) &&
      windowHandle()->isExposed())
    KeepClearOfTheCorner();
  return QWidget::eventFilter(watched, event);
}

void TSpecF::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
  if (key == kVkEscape) {
    if (DXDraw->FullScreen())
      LeaveFullScreen();
    else
      close();
  }
  if (key == kVkZ)
    Toggle(NahledF->ChZmrazit);
  if (key == kVkHome)
    NahledF->SetStartView();
  if (key == kVkReturn && shift.testFlag(Qt::AltModifier)) {
    if (DXDraw->FullScreen())
      LeaveFullScreen();
    else
      EnterFullScreen();
  }
}

void TSpecF::FormKeyUp(int key, Qt::KeyboardModifiers) {
  switch (key) {
    case kVkA:
      Toggle(Stav3DF->ChAlpha);
      break;
    case kVkC:
      Toggle(Stav3DF->ChColors);
      break;
    case kVkF:
      Toggle(Stav3DF->ChWireframe);
      break;
    case kVkL:
      Toggle(Stav3DF->ChLighting);
      break;
    case kVkM:
      Toggle(NahledF->ChPohyb);
      break;
    case kVkN:
      Toggle(Stav3DF->ChFPS);
      break;
    case kVkP:
      Toggle(NahledF->ChPlocha);
      break;
    case kVkS:
      Toggle(NahledF->ChSloupce);
      break;
    case kVkW:
      Toggle(Stav3DF->ChWhite);
      break;
    case kVkO:
      MeFrekvencniOsa->toggle();
      break;
    case kVkU:
      MeAutoUroven->toggle();
      break;
    case kVkT:
      MeZtlumit->trigger();  // "Ztlumit"
      break;
    case kVkI:
      MePopisky->toggle();
      break;
    default:
      break;
  }
  StepSelection(Stav3DF->RGObject, key == kVkUp ? -1 : key == kVkDown ? 1 : 0);
  StepSelection(NahledF->RGRastr, key == kVkAdd ? 1 : key == kVkSubtract ? -1 : 0);
}

void TSpecF::PauseRecorder() {
  if (Recorder)
    Recorder->SetPaused(true);
}

void TSpecF::EnterFullScreen() {
  PauseRecorder();
  CoverScreen();
  DXDraw->setCursor(Qt::BlankCursor);
  DXDraw->SetFullScreen(true);
  DXDraw->Initialize();
  TrimAfterSwitch();
}

void TSpecF::LeaveFullScreen() {
  PauseRecorder();
  DXDraw->setCursor(Qt::CrossCursor);
  DXDraw->SetFullScreen(false);
  DXDraw->Initialize();  // back to a normal window
  RestorePlacement(QSize(kClientWidth, kClientHeight));
  TrimAfterSwitch();
}

void TSpecF::TrimAfterSwitch() {
  // The old surface's buffers are freed once the display has taken its new
  // size, a few frames after the switch.
  QTimer::singleShot(kTrimAfterSwitchMs, this, [] { ReturnFreedMemory(); });
}

void TSpecF::MePohledClick() {
  ShowToolWindow(NahledF);
}

void TSpecF::MeStav3DClick() {
  ShowToolWindow(Stav3DF);
}

void TSpecF::MeDetektorClick() {
  ShowToolWindow(DetekF);
}

void TSpecF::DXDrawMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || cursorHidden_)
    return;
  QApplication::setOverrideCursor(Qt::BlankCursor);
  cursorHidden_ = true;
  SavedCursorPos = QCursor::pos();
}

void TSpecF::DXDrawMouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !cursorHidden_)
    return;
  QCursor::setPos(SavedCursorPos);
  QApplication::restoreOverrideCursor();
  cursorHidden_ = false;
}

void TSpecF::Timer1Timer() {
  if (NahledF == nullptr)
    return;  // still in FormCreate
  if (NahledF->ChPohyb->isChecked() && !Frozen.load(std::memory_order_acquire))
    return;  // the automatic motion drives the angles
  const MouseReading mouse = ReadMouse();
  if (!mouse.firstButton)
    return;
  NahledF->KnobB1->setValue(NahledF->KnobB1->Value() + kTurnPerCount * mouse.dx);
  NahledF->KnUhPoh->setValue(NahledF->KnUhPoh->Value() + kTiltPerCount * mouse.dy);
}

void TSpecF::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = static_cast<int16_t>(event->angleDelta().y());
  NahledF->KnobB2->setValue(NahledF->KnobB2->Value() + RoundHalfEven(delta / kWheelDivisor));
}

void TSpecF::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange)
    screenSaver_->SetInhibited(isActiveWindow());
  QWidget::changeEvent(event);
}

}  // namespace zorvane

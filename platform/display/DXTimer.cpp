// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/DXTimer.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/display/DXDraw.h"

namespace zorvane {

namespace {
// Drives frame events from a single-shot wake-up that is armed again after an event and when a
// setting, the application state or the display changes. Schedule computes the wait from the
// interval, the refresh pacing and a pending presentation. Tick tests those conditions again when
// the wait ends, as they may have changed meanwhile, and either emits the event or goes back to
// Schedule.
constexpr int64_t kNsPerMs = 1000000;
}

TDXTimer::TDXTimer(QObject* parent) : QObject(parent) {
  refreshPacing_ = qEnvironmentVariableIntValue(kNoPacingVariable) != 1;
  clock_.start();
  meter_.Restart(clock_.elapsed());
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, &TDXTimer::Tick);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { Schedule(); });
  Schedule();
}

void TDXTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  if (enabled_)
    Schedule();
  else
    wake_.stop();
}

void TDXTimer::SetInterval(int32_t intervalMs) {
  // At least 1, because Tick divides by the interval to get the lag.
  intervalMs_ = std::max(intervalMs, 1);
  Schedule();
}

void TDXTimer::SetActiveOnly(bool activeOnly) {
  activeOnly_ = activeOnly;
  Schedule();
}

void TDXTimer::SetRefreshPacing(bool on) {
  refreshPacing_ = on;
  Schedule();
}

void TDXTimer::SetDisplay(TDXDraw* display) {
  // Drops only the old display's connections to this timer; its other listeners stay connected.
  if (display_)
    disconnect(display_, nullptr, this, nullptr);
  display_ = display;
  pacer_.Reset();
  if (display_) {
    connect(display_, &TDXDraw::presented, this, [this] {
      pacer_.Presented(clock_.nsecsElapsed(), RefreshHz());
      Schedule();
    });
    connect(display_, &TDXDraw::exposedChanged, this, [this](bool exposed) {
      if (!exposed)
        return;
      // The first frame comes at once; the rate is measured afresh from here,
      // and whether presenting waits too (the window may be on another
      // screen now).
      meter_.Restart(clock_.elapsed());
      pacer_.Reset();
      Schedule();
    });
    // A new surface (a full-screen switch, another window) may present
    // differently.
    connect(display_, &TDXDraw::initialized, this, [this] { pacer_.Reset(); });
  }
  Schedule();
}

double TDXTimer::RefreshHz() const {
  const QScreen* screen = display_ ? display_->screen() : nullptr;
  return screen ? screen->refreshRate() : 0.0;
}

int64_t TDXTimer::DueNs(int64_t now) const {
  if (lastEventNs_ < 0)
    return now;
  // With the last event at 50 ms and an interval of 16 ms this gives 66 ms; the pacer can only
  // move it later.
  int64_t due = lastEventNs_ + intervalMs_ * kNsPerMs;
  if (refreshPacing_)
    due = std::max(due, pacer_.DueNs(lastEventNs_));
  return due;
}

void TDXTimer::Schedule() {
  if (!enabled_)
    return;
  if (activeOnly_ && QGuiApplication::applicationState() != Qt::ApplicationActive) {
    wake_.stop();  // applicationStateChanged schedules again
    return;
  }
  if (display_ && !display_->Exposed()) {
    wake_.stop();  // nothing can be seen; exposedChanged schedules again
    return;
  }
  const int64_t now = clock_.nsecsElapsed();
  int64_t due = DueNs(now);
  // A presentation pending for 30 ms leaves 70 of the 100 ms to wait; presented normally schedules
  // again sooner.
  if (display_ && display_->PresentPending())
    due = std::max(due, now + kPresentWaitMs * kNsPerMs - display_->PresentPendingNs());
  const int64_t waitNs = std::max<int64_t>(due - now, 0);
  // Round up, so the event is never early; 0 runs at the next idle moment.
  wake_.start(static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void TDXTimer::Tick() {
  if (!enabled_)
    return;
  const int64_t now = clock_.nsecsElapsed();
  const int64_t intervalNs = intervalMs_ * kNsPerMs;
  const bool waitingForPresent = display_ && display_->PresentPending() &&
                                 display_->PresentPendingNs() < kPresentWaitMs * kNsPerMs;
  if ((lastEventNs_ >= 0 && now < DueNs(now)) || waitingForPresent ||
      (activeOnly_ && QGuiApplication::applicationState() != Qt::ApplicationActive) ||
      (display_ && !display_->Exposed())) {
    Schedule();
    return;
  }
  // Whole intervals only: 35 ms at an interval of 10 gives 3, and the odd 5 ms are not carried
  // over. The first event counts as 1.
  const int lag = lastEventNs_ < 0
                      ? 1
                      : static_cast<int>(std::max<int64_t>((now - lastEventNs_) / intervalNs, 1));
  // Stored before the signal, so a slot that changes the interval schedules from this event.
  lastEventNs_ = now;
  pacer_.Event(now, RefreshHz());
  meter_.Event(now / kNsPerMs);
  emit timer(lag);
  // Runs after the slots, so a presentation they requested is waited for; if they disabled the
  // timer, it returns at once.
  Schedule();
}

}  // namespace zorvane

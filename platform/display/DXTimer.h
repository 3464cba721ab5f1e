// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame timer: raises its event on the GUI thread from the event loop's
// idle time, never sooner than Interval ms after the previous event, and,
// given a display, not before the display has presented the previous frame
// (its vertical sync then paces the loop and spares the CPU). Where the
// display's presentation is measured not to wait for the screen
// (PresentPacer), the events keep to the refresh rate of the screen the
// display is on as well, unless refresh pacing is off (SetRefreshPacing, or
// ZORVANE_NO_FRAME_PACING=1 in the environment, for measuring the loop
// unpaced). While that display is not exposed (hidden, unmapped, minimised)
// no event comes at all, and the first comes as soon as it is exposed again.
// FrameRate is measured from the events by FrameRateMeter.
//
// GUI thread only; needs a QGuiApplication.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>

#include "platform/display/FrameRateMeter.h"
#include "platform/display/PresentPacer.h"

namespace zorvane {

class TDXDraw;

class TDXTimer : public QObject {
  Q_OBJECT

 public:
  explicit TDXTimer(QObject* parent = nullptr);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Smallest time between two events in ms (at least 1).
  int32_t Interval() const { return intervalMs_; }
  void SetInterval(int32_t intervalMs);
  // While set, events come only while the application is active.
  bool ActiveOnly() const { return activeOnly_; }
  void SetActiveOnly(bool activeOnly);
  int32_t FrameRate() const { return meter_.FrameRate(); }

  // Paces the events by this display's presentation; null for none.
  void SetDisplay(TDXDraw* display);

  // Keeping to the screen's refresh rate where presenting does not wait;
  // on unless ZORVANE_NO_FRAME_PACING is set to 1.
  bool RefreshPacing() const { return refreshPacing_; }
  void SetRefreshPacing(bool on);
  // Whether the events are paced at the screen's refresh rate now.
  bool RefreshPaced() const { return refreshPacing_ && pacer_.Paced(); }
  static constexpr const char* kNoPacingVariable = "ZORVANE_NO_FRAME_PACING";

  // The longest the timer waits for a presentation before it goes on anyway.
  static constexpr int64_t kPresentWaitMs = 100;

 signals:
  // One frame event; lagCount is the number of whole intervals since the
  // previous event, at least 1.
  void timer(int lagCount);

 private:
  void Tick();
  void Schedule();
  // The refresh rate of the screen the display is on (0 when unknown).
  double RefreshHz() const;
  // The earliest time of the next event from the Interval and the pacing.
  int64_t DueNs(int64_t now) const;

  bool enabled_ = true;
  int32_t intervalMs_ = 1000;
  bool activeOnly_ = true;
  QElapsedTimer clock_;
  int64_t lastEventNs_ = -1;
  FrameRateMeter meter_;
  PresentPacer pacer_;
  bool refreshPacing_ = true;
  QTimer wake_;
  QPointer<TDXDraw> display_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monitor of the sound server's default output, by its real name, and a
// watch on the server for a change of that output. A recording stream that
// must stay on its source cannot ask for "@DEFAULT_MONITOR@": pipewire-pulse
// answers that name with "No such entity" (PulseAudio accepts it), so the
// name is looked up first: the server's default sink, then that sink's
// monitor source.
//
// Threads: every call on libpulse's main loop thread, or on another thread
// that holds the threaded main loop's lock; `found` runs on the main loop
// thread with that lock held. The object must go before its context is
// unreferenced and after it is disconnected (a disconnect cancels the
// look-ups still under way, so their answers never arrive).

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>

namespace zorvane {

class PulseDefaultMonitor {
 public:
  // The monitor's name, or empty when the server has no default output or
  // did not answer.
  using Found = std::function<void(const std::string& monitor)>;

  PulseDefaultMonitor(pa_context* context, Found found);
  ~PulseDefaultMonitor();
  PulseDefaultMonitor(const PulseDefaultMonitor&) = delete;
  PulseDefaultMonitor& operator=(const PulseDefaultMonitor&) = delete;

  // Asks the server once; `found` follows with the answer.
  void LookUp();
  // From now on, every change of the server's settings (the default output
  // among them) looks the monitor up again.
  void Watch();

 private:
  static void ServerInfo(pa_context* context, const pa_server_info* info, void* self);
  static void SinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void ServerChanged(pa_context* context, pa_subscription_event_type_t event, uint32_t,
                            void* self);

  pa_context* const context_;
  const Found found_;
  std::string monitor_;  // of the sink being asked about
  bool watching_ = false;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wavein/PulseDefaultMonitor.h"

#include <utility>

namespace zorvane {

namespace {

// Finds the default output's monitor through a chain of asynchronous requests: LookUp asks for the
// server's details, ServerInfo asks about the default sink named there, and SinkInfo passes that
// sink's monitor to found_. After Watch, a change of the server starts the chain again. Where a
// step fails, found_ gets an empty name. The callbacks hold a bare pointer to the object, so it
// must outlive them.
void Unref(pa_operation* operation) {
  if (operation)
    pa_operation_unref(operation);
}

}  // namespace

PulseDefaultMonitor::PulseDefaultMonitor(pa_context* context, Found found)
    : context_(context), found_(std::move(found)) {}

PulseDefaultMonitor::~PulseDefaultMonitor() {
  // Otherwise the context could still call ServerChanged with a pointer to a destroyed object.
  if (watching_)
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
}

void PulseDefaultMonitor::LookUp() {
  pa_operation* asked = pa_context_get_server_info(context_, &ServerInfo, this);
  if (!asked) {
    found_({});
    return;
  }
  // This gives up only the reference to the operation; the request goes on and its callback still
  // runs.
  pa_operation_unref(asked);
}

void PulseDefaultMonitor::Watch() {
  if (watching_)
    return;
  watching_ = true;
  pa_context_set_subscribe_callback(context_, &ServerChanged, this);
  Unref(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
}

void PulseDefaultMonitor::ServerInfo(pa_context* context, const pa_server_info* info, void* self) {
  auto* me = static_cast<PulseDefaultMonitor*>(self);
  if (!info || !info->default_sink_name || !*info->default_sink_name) {
    me->found_({});
    return;
  }
  // A sink without a monitor must not be reported with the name left from an earlier look-up.
  me->monitor_.clear();
  pa_operation* asked =
      pa_context_get_sink_info_by_name(context, info->default_sink_name, &SinkInfo, me);
  if (!asked) {
    me->found_({});
    return;
  }
  pa_operation_unref(asked);
}

// Called with the sink, then once more with eol set (eol < 0: no such sink).
void PulseDefaultMonitor::SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* me = static_cast<PulseDefaultMonitor*>(self);
  if (eol == 0) {
    // The name is copied because libpulse's structure is valid only during the callback.
    if (info && info->monitor_source_name)
      me->monitor_ = info->monitor_source_name;
    return;
  }
  me->found_(eol > 0 ? me->monitor_ : std::string());
}

void PulseDefaultMonitor::ServerChanged(pa_context*, pa_subscription_event_type_t event, uint32_t,
                                        void* self) {
  // The event value also holds the kind of change in other bits, so the facility is masked out
  // before comparing.
  if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
    static_cast<PulseDefaultMonitor*>(self)->LookUp();
}

}  // namespace zorvane

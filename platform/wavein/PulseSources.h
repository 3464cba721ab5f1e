// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound server's sources, as a user picks one: read once through
// libpulse's introspection in bounded time, and the wave-input source that
// records one of them.
//
// Threads: any thread; ListPulseSources blocks its caller for at most
// `timeout` and shares nothing with other calls but its ListingCancel.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wavein/WaveIn.h"

namespace zorvane {

struct SoundSource {
  std::string name;     // as the server names it
  std::string caption;  // the server's description; "Monitor: " + the output's for a monitor
  bool monitor = false;
};

struct SoundSources {
  bool answered = false;       // false: no server, or no answer in time
  std::string defaultSource;   // the server's default input
  std::string defaultMonitor;  // the monitor of the server's default output
  // Inputs first, then monitors of outputs, each group in the server's order.
  std::vector<SoundSource> sources;
};

inline constexpr const char* kMonitorCaptionPrefix = "Monitor: ";
// The server's name for the monitor of its default output.
inline constexpr const char* kDefaultMonitorName = "@DEFAULT_MONITOR@";
inline constexpr std::chrono::milliseconds kListSourcesTimeout{1500};

// Lets another thread cut a ListPulseSources short: Cancel makes the listing
// under way (or the next one) give up at once, with no answer. Any thread.
class ListingCancel {
 public:
  void Cancel();

 private:
  friend class ListingRun;
  std::mutex lock_;
  bool cancelled_ = false;
  void* loop_ = nullptr;  // the listing's main loop while one runs
};

SoundSources ListPulseSources(std::chrono::milliseconds timeout = kListSourcesTimeout,
                              ListingCancel* cancel = nullptr);

// Whether `list` offers the source a user chose by `name`: empty for the
// default input, kDefaultMonitorName for the default output's monitor, else
// a source's own name. False when no server answered.
bool OffersSource(const SoundSources& list, const std::string& name);

// Records the server's source `name`; an empty name is the default input,
// followed when it changes.
WaveInSourceFactory PulseSource(std::string name);

}  // namespace zorvane

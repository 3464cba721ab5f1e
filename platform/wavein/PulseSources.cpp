// SPDX-License-Identifier: GPL-3.0-or-later
// The source list over libpulse's plain main loop, run on the caller's thread
// one poll at a time against a deadline, so a stopped server costs at most
// the timeout.

#include "platform/wavein/PulseSources.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/wavein/WaveInBackend.h"

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by the callbacks below, which run on the caller's thread inside RunUntil's dispatch, so
// it needs no lock. It lives on ListPulseSources' stack, and the requests hold a plain pointer to
// it.
struct Listing {
  int pending = 0;  // introspection answers still to come
  SoundSources result;
  std::string defaultSink;
  std::map<uint32_t, std::string> sinkDescriptions;  // by sink index
  struct Source {
    SoundSource source;
    uint32_t monitorOf = PA_INVALID_INDEX;
  };
  std::vector<Source> sources;
  std::map<std::string, std::string> monitorOfSink;  // sink name -> its monitor source
};

// Called once. A failed request arrives with a null info and still counts as an answer, so the
// wait can end.
void ServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (info) {
    listing->result.defaultSource = info->default_source_name ? info->default_source_name : "";
    listing->defaultSink = info->default_sink_name ? info->default_sink_name : "";
  }
  --listing->pending;
}

// Called once per sink with eol 0, then once more with eol non-zero at the end or on an error.
// That last call carries no info to read, and it makes the whole list count as one pending answer.
void SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (eol != 0) {
    --listing->pending;
    return;
  }
  listing->sinkDescriptions[info->index] = info->description ? info->description : info->name;
  if (info->monitor_source_name)
    listing->monitorOfSink[info->name] = info->monitor_source_name;
}

void SourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (eol != 0) {
    --listing->pending;
    return;
  }
  Listing::Source source;
  source.source.name = info->name;
  source.source.caption = info->description ? info->description : info->name;
  source.monitorOf = info->monitor_of_sink;
  source.source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  listing->sources.push_back(std::move(source));
}

// Giving up the reference does not cancel the request; its callback still comes.
void Unref(pa_operation* operation, Listing& listing) {
  if (operation)
    pa_operation_unref(operation);
  else
    --listing.pending;  // refused: no answer will come
}

}  // namespace

// Registers a listing's loop with its ListingCancel for the time it runs.
class ListingRun {
 public:
  ListingRun(ListingCancel* cancel, pa_mainloop* loop) : cancel_(cancel) {
    if (cancel_) {
      std::lock_guard lock(cancel_->lock_);
      cancel_->loop_ = loop;
    }
  }
  // ListPulseSources calls End early and this runs it again, which only stores null once more. The
  // ListingCancel must outlive the call, since its lock is taken here.
  ~ListingRun() { End(); }
  void End() {
    if (cancel_) {
      std::lock_guard lock(cancel_->lock_);
      cancel_->loop_ = nullptr;
    }
  }
  // Nothing clears the flag: after a Cancel, every later listing given the same ListingCancel
  // gives up too.
  bool Cancelled() const {
    if (!cancel_)
      return false;
    std::lock_guard lock(cancel_->lock_);
    return cancel_->cancelled_;
  }

 private:
  ListingCancel* cancel_;
};

void ListingCancel::Cancel() {
  // Held across the wakeup too: End takes the same lock before the loop is freed, so loop_ cannot
  // go between the test and the call.
  std::lock_guard lock(lock_);
  cancelled_ = true;
  // Wakes the loop out of its poll; pa_mainloop_wakeup may come from any thread.
  if (loop_)
    pa_mainloop_wakeup(static_cast<pa_mainloop*>(loop_));
}

namespace {

// Runs the loop until `done`, the deadline or a cancel; whether `done` came true.
template <typename Done>
bool RunUntil(pa_mainloop* loop, Clock::time_point deadline, const ListingRun& run, Done done) {
  // Tested before the cancel and the deadline, so a result already there counts even when time has
  // run out.
  while (!done()) {
    if (run.Cancelled())
      return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    // A negative timeout would make the poll wait without limit.
    if (left <= 0)
      return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left)) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
  }
  return true;
}

}  // namespace

SoundSources ListPulseSources(std::chrono::milliseconds timeout, ListingCancel* cancel) {
  // One deadline for both waits: with 1500 ms, a connection that takes 400 ms leaves 1100 ms for
  // the answers.
  const Clock::time_point deadline = Clock::now() + timeout;
  Listing listing;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop)
    return {};
  ListingRun run(cancel, loop);
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Zorvane");
  bool ready = false;
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    ready = RunUntil(loop, deadline, run,
                     [&] {
                       const pa_context_state_t state = pa_context_get_state(context);
                       // A failed context ends the wait as well, so a missing server does not use
                       // up the timeout; the state is then checked again to tell the two apart.
                       return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                     }) &&
            pa_context_get_state(context) == PA_CONTEXT_READY;
  }
  if (ready) {
    // One for each request, set before them because a refused one counts down at once.
    listing.pending = 3;
    Unref(pa_context_get_server_info(context, &ServerInfo, &listing), listing);
    Unref(pa_context_get_sink_info_list(context, &SinkInfo, &listing), listing);
    Unref(pa_context_get_source_info_list(context, &SourceInfo, &listing), listing);
    // A connection that breaks also ends the wait, but with answers still pending, so a partial
    // list is not taken as answered.
    listing.result.answered = RunUntil(loop, deadline, run,
                                       [&] {
                                         return listing.pending <= 0 ||
                                                !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
                                       }) &&
                              listing.pending <= 0;
  }
  if (context) {
    // Ends the requests still pointing at listing, and must come before the loop the context runs
    // on is freed.
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  run.End();  // the loop goes: a Cancel from now on must not wake it
  pa_mainloop_free(loop);
  if (!listing.result.answered)
    return {};

  // Done only now, as sinks and sources come in separate answers. A monitor of sink 3, described
  // as "Speakers", becomes "Monitor: Speakers"; without a matching sink it keeps its own
  // description.
  for (Listing::Source& source : listing.sources)
    if (source.source.monitor) {
      const auto sink = listing.sinkDescriptions.find(source.monitorOf);
      if (sink != listing.sinkDescriptions.end())
        source.source.caption = kMonitorCaptionPrefix + sink->second;
    }
  // Stable, to keep the server's order in each group: input A, monitor M, input B becomes A, B, M.
  std::stable_partition(listing.sources.begin(), listing.sources.end(),
                        [](const Listing::Source& s) { return !s.source.monitor; });
  for (Listing::Source& source : listing.sources)
    listing.result.sources.push_back(std::move(source.source));
  const auto monitor = listing.monitorOfSink.find(listing.defaultSink);
  if (monitor != listing.monitorOfSink.end())
    listing.result.defaultMonitor = monitor->second;
  // The move is spelled out because a member of a local is not moved by itself on return.
  return std::move(listing.result);
}

bool OffersSource(const SoundSources& list, const std::string& name) {
  if (!list.answered)
    return false;
  if (name.empty())
    return !list.defaultSource.empty();
  if (name == kDefaultMonitorName)
    return !list.defaultMonitor.empty();
  return std::any_of(list.sources.begin(), list.sources.end(),
                     [&](const SoundSource& source) { return source.name == name; });
}

// The factory keeps its own copy of the name, so it can be called repeatedly. The name is not
// checked here: the server is first contacted when the source is opened.
WaveInSourceFactory PulseSource(std::string name) {
  return [name = std::move(name)] { return MakePulseWaveIn(name); };
}

}  // namespace zorvane

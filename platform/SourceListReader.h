// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads the sound server's source list on a thread of its own, so the thread
// that asks never waits for the server: the answer comes back as a posted
// message on the owning thread's event loop and runs the `done` handler
// there, with `answered` false when no server answered in time.
//
// Threads: construction, Read, Reading and destruction belong to the owning
// thread (the GUI thread), which runs `done`; the reading thread only lists
// the sources and posts.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Messages.h"
#include "platform/wavein/PulseSources.h"

namespace zorvane {

class SourceListReader {
 public:
  using Done = std::function<void(const SoundSources& list)>;

  explicit SourceListReader(Done done, std::chrono::milliseconds timeout = kListSourcesTimeout);
  // Gives up a reading under way and joins its thread, in a few milliseconds
  // whatever the server does; its answer is dropped.
  ~SourceListReader();
  SourceListReader(const SourceListReader&) = delete;
  SourceListReader& operator=(const SourceListReader&) = delete;

  // Starts a reading unless one is under way (whose answer then serves).
  void Read();
  bool Reading() const { return reading_; }

 private:
  static constexpr uint32_t kListed = WM_USER + 40;
  void Listed();
  void Join();

  const Done done_;
  const std::chrono::milliseconds timeout_;
  MessageWindow window_;
  bool reading_ = false;
  std::thread thread_;
  std::unique_ptr<ListingCancel> cancel_;  // one per reading
  std::mutex lock_;                        // guards result_
  SoundSources result_;
};

}  // namespace zorvane

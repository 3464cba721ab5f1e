// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SourceListReader.h"

#include <utility>

namespace zorvane {

// Read starts a thread that stores its list under the lock and then posts kListed. That message
// brings Listed onto the owning thread, which joins the reader, takes the list and calls done_.
// Only the owning thread touches reading_, so it needs no lock.
SourceListReader::SourceListReader(Done done, std::chrono::milliseconds timeout)
    : done_(std::move(done)), timeout_(timeout), window_([this](uint32_t message, WPARAM, LPARAM) {
        if (message == kListed)
          Listed();
      }) {}

SourceListReader::~SourceListReader() {
  if (cancel_)
    cancel_->Cancel();
  Join();
}

void SourceListReader::Join() {
  if (thread_.joinable())
    thread_.join();
}

void SourceListReader::Read() {
  if (reading_)
    return;
  Join();  // the previous reading has posted its answer: its thread is ending
  reading_ = true;
  // The thread holds a bare pointer to this object, so the old one may be replaced only after the
  // join.
  cancel_ = std::make_unique<ListingCancel>();
  const HWND window = window_.Handle();
  thread_ = std::thread([this, window, timeout = timeout_, cancel = cancel_.get()] {
    SoundSources list = ListPulseSources(timeout, cancel);
    {
      std::lock_guard lock(lock_);
      result_ = std::move(list);
    }
    PostMessageA(window, kListed, 0, 0);
  });
}

void SourceListReader::Listed() {
  Join();
  // Cleared before done_ runs, so that handler can start another reading.
  reading_ = false;
  SoundSources list;
  {
    std::lock_guard lock(lock_);
    list = std::move(result_);
  }
  if (done_)
    done_(list);
}

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/StreamWindow.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorvane {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Serves positioned reads from a descriptor that only moves forward, through a ring holding the
// stream's bytes from base_ up to end_. Read decides whether a request may wait, has Pull fetch
// what is missing and copies from the ring. Once ended_ is set nothing more is pulled, but bytes
// still in the ring stay readable.
StreamWindow::StreamWindow(int fd, std::chrono::milliseconds quiet)
    : fd_(fd), quiet_(quiet), ring_(static_cast<size_t>(kWindowBytes)) {}

int64_t StreamWindow::Seek(int64_t offset, int whence) {
  int64_t target = 0;
  if (whence == SEEK_SET)
    target = offset;
  else if (whence == SEEK_CUR)
    target = position_ + offset;
  else
    return -1;
  // Earlier bytes have been overwritten. A target beyond end_ is accepted, and the next read deals
  // with the gap.
  if (target < base_)
    return -1;
  return position_ = target;
}

void StreamWindow::Pull(int64_t until, bool wait, int64_t keepFrom) {
  auto deadline = Clock::now() + quiet_;
  while (end_ < until && !ended_) {
    int64_t room = until - end_;
    if (!wait) {
      // With keepFrom 0 and end_ at 1000000, at most 48576 more bytes fit before byte 0 would be
      // lost.
      room = std::min(room, keepFrom + kWindowBytes - end_);
      if (room <= 0)
        return;
    }
    // Clamped at zero because poll takes a negative timeout as waiting forever.
    const int left =
        wait ? static_cast<int>(std::max<int64_t>(
                   0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                          .count()))
             : 0;
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, left);
    if (polled < 0 && errno == EINTR)
      continue;
    // Without wait, an empty poll leaves ended_ unset, so a later read can still find bytes.
    if (polled <= 0) {
      if (wait) {
        char text[64];
        std::snprintf(text, sizeof text, "nothing arrived within %g s",
                      std::chrono::duration<double>(quiet_).count());
        error_ = text;
        ended_ = true;
      }
      return;
    }
    const int64_t at = end_ % kWindowBytes;
    // Stops at the ring's physical end; the next round goes on at index 0.
    const int64_t size = std::min(room, kWindowBytes - at);
    const ssize_t n = ::read(fd_, ring_.data() + at, static_cast<size_t>(size));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      readFailed_ = true;
      ended_ = true;
      return;
    }
    if (n == 0) {
      ended_ = true;  // the writer closed its end
      return;
    }
    end_ += n;
    base_ = std::max(base_, end_ - kWindowBytes);
    deadline = Clock::now() + quiet_;  // quiet means nothing at all for that long
  }
}

int64_t StreamWindow::Read(void* to, int64_t count) {
  // A longer request would overwrite its own first bytes before they were copied.
  count = std::min(count, kWindowBytes);
  if (count <= 0 || position_ < base_)
    return 0;
  const int64_t wanted = position_ + count;
  // Only reads that go on from where reading has got to (the bytes after
  // the last read that waited, or a short skip past them) wait; a read far
  // ahead keeps every byte from the window's start.
  const bool goesOn = position_ <= waitedTo_ + kWaitGapBytes;
  if (wanted > end_)
    Pull(wanted, goesOn, goesOn ? position_ : base_);
  const int64_t available = std::min(end_, wanted) - position_;
  if (available <= 0)
    return 0;
  auto* out = static_cast<char*>(to);
  // A span crossing the ring's end takes two copies: 10 bytes from position 1048570 are 6 from the
  // end, then 4 from index 0.
  for (int64_t done = 0; done < available;) {
    const int64_t at = (position_ + done) % kWindowBytes;
    const int64_t size = std::min(available - done, kWindowBytes - at);
    std::memcpy(out + done, ring_.data() + at, static_cast<size_t>(size));
    done += size;
  }
  position_ += available;
  // A read far ahead leaves this mark alone, or later reads out there would start to wait.
  if (goesOn)
    waitedTo_ = std::max(waitedTo_, position_);
  return available;
}

}  // namespace zorvane

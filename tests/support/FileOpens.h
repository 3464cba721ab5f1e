// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: how many times a file is opened, by any process, from the
// moment a FileOpens is made, as inotify counts them (IN_OPEN). For tests
// that a recording is decoded once however many readers it has.
//
// inotify folds an event into the one before it when both are the same and
// the first is still unread, so two opens in a row would count as one: the
// reads and closes are watched too, and a reader that opens a file reads
// it (its header at least) before anyone opens it again.
//
// Threads: the thread that made it.

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace zorvane::test {

class FileOpens {
 public:
  explicit FileOpens(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ =
        fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) >= 0;
  }
  ~FileOpens() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // Whether the file is watched (it exists and inotify took it).
  bool Watching() const { return watching_; }

  // The opens since the watch began (or since the last call, which takes
  // them).
  int Take() {
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return opens;
  }

 private:
  int fd_;
  bool watching_ = false;
};

}  // namespace zorvane::test

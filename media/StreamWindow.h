// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stream that cannot seek (a pipe, a FIFO, standard input, a character
// device) read as the seekable file a sound file's header parser expects,
// within bounded memory.
//
// The last kWindowBytes read are kept, so the parser may seek back within
// them (to the start of the sound after reading the header, say). A seek
// only moves the position; bytes are pulled from the stream when a read
// needs them, in order, and none is ever read twice:
// - a read that goes on from where reading has got to (up to the bytes the
//   last such read gave, or a short skip past them of up to kWaitGapBytes, a
//   chunk a parser passes over) waits for its bytes;
// - a read far ahead (a parser looking past the sound for chunks that follow
//   it, or for the end) takes only what has already arrived and would fit in
//   the window beside what it keeps, and never waits: at most it finds
//   nothing there, as at the end of a file, and the parser comes back.
// The stream's length is not known: Length() is a size no sound stream
// reaches, and a seek from the end is refused, so no parser waits for the
// end of a stream to find its length.
//
// Waiting is bounded: a stream that sends nothing for `quiet` counts as
// ended (Error() says so); a read that fails (EIO) ends it too, with
// ReadFailed() set.
//
// Threads: one thread at a time.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane {

class StreamWindow {
 public:
  static constexpr int64_t kWindowBytes = 1 << 20;
  static constexpr int64_t kWaitGapBytes = 64 << 10;
  static constexpr int64_t kLength = int64_t{1} << 40;  // 1 TiB

  // Reads `fd` (non-blocking; the caller closes it).
  StreamWindow(int fd, std::chrono::milliseconds quiet);

  int64_t Length() const { return kLength; }
  // SEEK_SET or SEEK_CUR to a position not before the window's start; the
  // new position, or -1 (also for SEEK_END).
  int64_t Seek(int64_t offset, int whence);
  // Up to `count` bytes at the position; fewer at the end of the stream or
  // far ahead of what has arrived (see above).
  int64_t Read(void* to, int64_t count);
  int64_t Tell() const { return position_; }

  // Why the stream ended early: it went quiet, or a read failed.
  const std::string& Error() const { return error_; }
  bool ReadFailed() const { return readFailed_; }

 private:
  // Pulls bytes from the stream until `until` is reached or the stream ends,
  // waiting when `wait`, otherwise only taking what has arrived; `keepFrom`
  // is the first byte that must stay in the window.
  void Pull(int64_t until, bool wait, int64_t keepFrom);

  const int fd_;
  const std::chrono::milliseconds quiet_;
  std::vector<char> ring_;  // byte o of the stream at ring_[o % kWindowBytes]
  int64_t base_ = 0;        // the first byte kept
  int64_t end_ = 0;         // one past the last byte pulled
  int64_t position_ = 0;
  int64_t waitedTo_ = 0;  // one past the last byte a read that may wait gave
  bool ended_ = false;
  bool readFailed_ = false;
  std::string error_;
};

}  // namespace zorvane

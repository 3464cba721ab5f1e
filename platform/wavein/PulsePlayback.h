// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A playback stream to the sound server's default output (PulseAudio, or
// PipeWire through pipewire-pulse), 16-bit mono, for hearing a sound file.
// The writer keeps it filled up to its target (WritableFrames), and asks
// how much of what it wrote has been heard (HeardFrames): the server's
// playback position, with the latency it reports taken off, so a picture
// drawn from the heard frames keeps step with the speakers.
//
// Bounded time: Open gives up after kOpenTimeout (a missing server fails at
// once); every other call only sends its request and needs no answer from
// the server; Close drops the connection and stops the loop. While it
// should play, a server that stops answering is noticed within about three
// seconds (HeardFrames asks it), and the stream counts as lost.
//
// Threads: Open, Write, Rewrite, Trigger and Close belong to one thread, the
// writer's (the sound file source's own thread). SetPaused, WritableFrames,
// HeardFrames and Lost may be called from any thread, CancelOpen too, also
// while Open runs on the writer's thread. Every libpulse call is made with
// the threaded main loop's lock held; libpulse's callbacks run on the main
// loop's thread with that lock held. Callers may hold their own locks: this
// class takes only the main loop's lock and its wait lock, after theirs.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zorvane {

class PulsePlayback {
 public:
  static constexpr auto kOpenTimeout = std::chrono::milliseconds(2000);

  PulsePlayback();
  ~PulsePlayback();
  PulsePlayback(const PulsePlayback&) = delete;
  PulsePlayback& operator=(const PulsePlayback&) = delete;

  // Connects a stream of `rate` Hz mono, named `title` (volume controls show
  // it), to the default output, paused as
  // SetPaused last said (paused when it was never called). False when no
  // server answered, it has no output, or CancelOpen gave the open up;
  // Failure() then says why, for the user.
  bool Open(int rate, const std::string& title);
  void CancelOpen();
  const std::string& Failure() const { return failure_; }

  // Paused (corked): nothing more is heard, and what was written stays to be
  // heard after. Taken by the stream as soon as it is ready.
  void SetPaused(bool paused);

  // How many frames the stream takes now without going past its target
  // fill; 0 when it is not open or lost.
  size_t WritableFrames();
  // Appends `count` frames. At most WritableFrames().
  void Write(const int16_t* frames, size_t count);
  // Writes `count` frames again in the place of those written from frame
  // `at` on (counted from the first frame ever written), where the server
  // has not played them yet: what is queued changes at once (muting). The
  // frames must lie within what was written.
  void Rewrite(uint64_t at, const int16_t* frames, size_t count);
  // Starts playing what was written even when it is less than the server
  // waits for before it begins (the end of a file).
  void Trigger();
  // Frames heard since the first one written, by the server's playback
  // position; never more than were written, never less than before.
  size_t HeardFrames();
  // Why the stream is lost after it was open (the server went away,
  // dropped the stream or stopped answering while it should play), for the
  // user; empty while it is not.
  std::string Lost();

  // Drops the stream and the connection; nothing is heard any more.
  void Close();

 private:
  using Clock = std::chrono::steady_clock;
  static void ContextState(pa_context* context, void* self);
  static void StreamState(pa_stream* stream, void* self);
  // Main loop thread, lock held: wakes Open's wait.
  void Changed();
  // Main loop's lock held.
  void ApplyPaused();
  // Main loop's lock held, while the stream should play: a position that
  // stands still is a question to the server, and no answer a lost stream.
  void Watch(Clock::time_point now);

  // Made with the object and freed with it, so every thread may take its
  // lock at any time; null when libpulse had no memory for it.
  pa_threaded_mainloop* const loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int rate_ = 0;
  std::string failure_;  // written by Open only

  // Guarded by the main loop's lock, as context_ and stream_ are.
  bool paused_ = true;
  bool open_ = false;
  bool lost_ = false;
  std::string lostReason_;
  bool probing_ = false;
  Clock::time_point probeSent_{};
  bool draining_ = false;  // all is written: the position is asked for often
  pa_operation* timing_ = nullptr;
  uint64_t lastHeard_ = 0;  // the position at the last call, and since when
  Clock::time_point lastMove_{};
  // Run dry: when the output will have played what it holds.
  std::optional<Clock::time_point> dryAt_;
  uint64_t writtenFrames_ = 0;
  uint64_t heardFrames_ = 0;

  // Wakes Open on every state change and when the open is given up.
  std::mutex waitLock_;
  std::condition_variable changed_;
  uint64_t changes_ = 0;
  bool cancelled_ = false;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Window handles and posted window messages.
//
// A window handle names a live receiver (a MessageWindow). Handles are never
// reused: once a window is gone, posting to its handle fails, so a sender can
// tell that nobody listens any more.
//
// A posted message is three numbers, copied into the receiver's queue under
// one lock; the posting thread only wakes the receiver's thread through an
// eventfd that its event loop watches. No event object is made on one thread
// and read on another, so the hand-off is ordered for every thread and for
// ThreadSanitizer alike.
//
// Threads: PostMessageA may be called from any thread (the capture thread
// posts the recorder's messages). MessageWindow is created, used and destroyed
// on the thread that owns it (the GUI thread); its messages arrive there, from
// that thread's event loop, in the order they were posted.

#include <QObject>
#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace zorvane {

using HWND = uintptr_t;  // 0 = no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

inline constexpr uint32_t WM_USER = 0x0400;

// Queues (message, wParam, lParam) for the window's thread. Returns non-zero
// on success, 0 when the handle names no live window. Any thread.
int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// A receiver of posted messages with its own handle. The handler runs on the
// owning thread for every message, in posting order, also from a nested
// event loop that a handler runs.
class MessageWindow : public QObject {
 public:
  using Handler = std::function<void(uint32_t message, WPARAM wParam, LPARAM lParam)>;

  explicit MessageWindow(Handler handler, QObject* parent = nullptr);
  // Releases the handle first: posting to it fails from then on, and messages
  // still queued for this window are dropped with it.
  ~MessageWindow() override;

  HWND Handle() const { return handle_; }

 private:
  // Owning thread: runs the handler for each queued message, oldest first.
  void Deliver();

  Handler handler_;
  HWND handle_ = 0;
  int wakeFd_ = -1;
  QSocketNotifier* wake_ = nullptr;
  bool* alive_ = nullptr;  // cleared by the destructor while Deliver runs
};

}  // namespace zorvane

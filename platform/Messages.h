#pragma once

// Window handles and posted window messages over Qt's event posting.
//
// A window handle names a live receiver (a MessageWindow). Handles are never
// reused: once a window is gone, posting to its handle fails, so a sender can
// tell that nobody listens any more.
//
// Threads: PostMessageA may be called from any thread (the capture thread
// posts the recorder's messages). MessageWindow is created, used and destroyed
// on the thread that owns it (the GUI thread); its messages arrive there, from
// that thread's event loop, in the order they were posted.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

namespace zorvane {

using HWND = uintptr_t;  // 0 = no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

inline constexpr uint32_t WM_USER = 0x0400;

// Queues (message, wParam, lParam) for the window's thread. Returns non-zero
// on success, 0 when the handle names no live window. Any thread.
int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// One posted message as it reaches the receiver.
class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam);
  static QEvent::Type EventType();

  const uint32_t Message;
  const WPARAM WParam;
  const LPARAM LParam;
};

// A receiver of posted messages with its own handle. The handler runs on the
// owning thread for every message, in posting order.
class MessageWindow : public QObject {
 public:
  using Handler = std::function<void(uint32_t message, WPARAM wParam, LPARAM lParam)>;

  explicit MessageWindow(Handler handler, QObject* parent = nullptr);
  // Releases the handle first: posting to it fails from then on, and messages
  // still queued for this window are dropped with it.
  ~MessageWindow() override;

  HWND Handle() const { return handle_; }

 protected:
  bool event(QEvent* e) override;

 private:
  Handler handler_;
  HWND handle_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: a Qt Core application for posted messages, a window that
// records every message posted to it, and bounded waits that run the event
// loop meanwhile.

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Messages.h"

namespace zorvane::test {

// Creates a Qt Core application unless the test already has an application
// object (a second one would replace it).
inline void EnsureApp() {
  if (QCoreApplication::instance() != nullptr)
    return;
  static int argc = 1;
  static char name[] = "zorvane-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs the event loop until `done` holds or `timeout` passes; returns done().
inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  EnsureApp();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the event loop for `time`, for messages that should not come.
inline void RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

struct Message {
  uint32_t message;
  WPARAM wParam;
  bool operator==(const Message&) const = default;
};

class MessageLog {
 public:
  MessageLog()
      : window_((EnsureApp(), [this](uint32_t m, WPARAM w, LPARAM) {
          messages.push_back({m, w});
          if (onMessage)
            onMessage(m, w);
        })) {}

  HWND Handle() const { return window_.Handle(); }

  // wParams of every message with this number, in arrival order.
  std::vector<WPARAM> Of(uint32_t message) const {
    std::vector<WPARAM> found;
    for (const Message& m : messages)
      if (m.message == message)
        found.push_back(m.wParam);
    return found;
  }
  bool WaitForCount(uint32_t message, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return RunUntil([&] { return Of(message).size() >= count; }, timeout);
  }

  std::vector<Message> messages;
  std::function<void(uint32_t, WPARAM)> onMessage;

 private:
  MessageWindow window_;
};

}  // namespace zorvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Messages.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace zorvane {

namespace {

struct Posted {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

struct Mailbox {
  int wakeFd;
  std::deque<Posted> queue;
};

// Live windows by handle, with their queues. The lock is held while posting,
// so a window cannot finish unregistering (and close its eventfd) while a
// message is being queued for it.
struct Registry {
  std::mutex lock;
  std::unordered_map<HWND, Mailbox> windows;
  HWND lastHandle = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window == 0)
    return 0;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  const auto found = registry.windows.find(window);
  if (found == registry.windows.end())
    return 0;
  Mailbox& box = found->second;
  box.queue.push_back({message, wParam, lParam});
  if (box.queue.size() == 1) {
    // One wake-up per empty-to-waiting step; the receiver drains the queue.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(box.wakeFd, &one, sizeof one);
  }
  return 1;
}

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    handle_ = ++registry.lastHandle;
    if (wakeFd_ >= 0)
      registry.windows.emplace(handle_, Mailbox{wakeFd_, {}});
  }
  if (wakeFd_ >= 0) {
    wake_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, &MessageWindow::Deliver);
  }
}

MessageWindow::~MessageWindow() {
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    registry.windows.erase(handle_);
  }
  if (alive_)
    *alive_ = false;
  delete wake_;
  if (wakeFd_ >= 0)
    close(wakeFd_);
}

void MessageWindow::Deliver() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t drained = read(wakeFd_, &count, sizeof count);
  bool alive = true;
  bool* const outer = alive_;
  alive_ = &alive;
  Registry& registry = TheRegistry();
  for (;;) {
    Posted next{};
    {
      std::lock_guard lock(registry.lock);
      const auto found = registry.windows.find(handle_);
      if (found == registry.windows.end() || found->second.queue.empty())
        break;
      next = found->second.queue.front();
      found->second.queue.pop_front();
      if (!found->second.queue.empty()) {
        // Keeps the wake-up armed, so a nested event loop that the handler
        // runs (a modal box) goes on delivering.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
      }
    }
    // One message at a time: a nested event loop inside the handler goes on
    // with the next one, so the order holds.
    if (handler_)
      handler_(next.message, next.wParam, next.lParam);
    if (!alive) {
      if (outer)
        *outer = false;
      return;
    }
  }
  alive_ = outer;
}

}  // namespace zorvane

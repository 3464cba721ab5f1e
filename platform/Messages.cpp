#include "platform/Messages.h"

#include <QCoreApplication>
#include <mutex>
#include <unordered_map>

namespace zorvane {

namespace {

// Live windows by handle. The lock is held while posting, so a window cannot
// finish unregistering (and be destroyed) while an event is being queued for it.
struct Registry {
  std::mutex lock;
  std::unordered_map<HWND, QObject*> windows;
  HWND lastHandle = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowMessageEvent::WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}

QEvent::Type WindowMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window == 0)
    return 0;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  const auto found = registry.windows.find(window);
  if (found == registry.windows.end())
    return 0;
  QCoreApplication::postEvent(found->second, new WindowMessageEvent(message, wParam, lParam));
  return 1;
}

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  WindowMessageEvent::EventType();  // register the type on the owning thread
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  handle_ = ++registry.lastHandle;
  registry.windows.emplace(handle_, this);
}

MessageWindow::~MessageWindow() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  registry.windows.erase(handle_);
}

bool MessageWindow::event(QEvent* e) {
  {
    // Qt's event queue orders the posting thread's writes before this
    // delivery, but inside a library that ThreadSanitizer does not see into.
    // Taking the lock the poster held while it made the event shows the same
    // order to the tools.
    std::lock_guard lock(TheRegistry().lock);
  }
  if (e->type() == WindowMessageEvent::EventType()) {
    const auto* m = static_cast<const WindowMessageEvent*>(e);
    if (handler_)
      handler_(m->Message, m->WParam, m->LParam);
    return true;
  }
  return QObject::event(e);
}

}  // namespace zorvane

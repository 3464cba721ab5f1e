#pragma once

// Test support: the top-level windows of the X display this test runs on,
// found by title, and keys typed into one of them as the X server delivers
// them (synthetic key events straight to that window). For whole-program
// tests, which look at another process's windows. Test thread only.

#include <xcb/xcb.h>

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace zorvane::test {

class X11Windows {
 public:
  X11Windows();
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  bool Connected() const { return connection_ != nullptr; }

  // The first viewable top-level window titled exactly `title`.
  std::optional<xcb_window_t> Find(const QString& title);
  // Every viewable top-level window titled exactly `title`, bottom first.
  std::vector<xcb_window_t> FindAll(const QString& title);
  // Its place on the screen.
  QRect Geometry(xcb_window_t window);
  // Presses and releases the key of X keysym `keysym` in `window`, with the
  // modifier state `modifiers` (X's masks: kAlt for Alt).
  void TypeKey(xcb_window_t window, uint32_t keysym, uint16_t modifiers = 0);

  static constexpr uint32_t kEscape = 0xff1b;
  static constexpr uint32_t kReturn = 0xff0d;
  static constexpr uint16_t kAlt = XCB_MOD_MASK_1;

 private:
  QString Title(xcb_window_t window);
  xcb_keycode_t KeycodeOf(uint32_t keysym);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace zorvane::test

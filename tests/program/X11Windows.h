// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: the top-level windows of the X display this test runs on,
// found by title, their properties and stacking as a window manager keeps
// them, and keys typed into one of them as the X server delivers them
// (synthetic key events straight to that window). For whole-program tests,
// which look at another process's windows. Works with and without a window
// manager: with one, the windows are its clients, not its frames. Test
// thread only.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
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
  // Whether a window manager has claimed the screen (_NET_SUPPORTING_WM_CHECK).
  bool WindowManagerRunning();

  // The first viewable top-level window titled exactly `title`.
  std::optional<xcb_window_t> Find(const QString& title);
  // Every viewable top-level window titled exactly `title`, bottom first.
  std::vector<xcb_window_t> FindAll(const QString& title);
  // Its place on the screen, without and with the window manager's frame.
  QRect Geometry(xcb_window_t window);
  QRect FrameGeometry(xcb_window_t window);
  bool Viewable(xcb_window_t window);

  // The window manager's clients, bottom first (_NET_CLIENT_LIST_STACKING);
  // empty without a window manager.
  std::vector<xcb_window_t> Stacking();
  // Where `window` is in Stacking(), -1 when it is not there.
  int StackingIndex(xcb_window_t window);

  // A property's raw bytes (WM_CLASS: instance, NUL, class, NUL).
  QByteArray Bytes(xcb_window_t window, const char* property);
  // A property of 32-bit items (CARDINAL, WINDOW, ATOM lists, MWM hints).
  std::vector<uint32_t> Items(xcb_window_t window, const char* property);
  // An ATOM list property by the atoms' names.
  QStringList AtomNames(xcb_window_t window, const char* property);
  // WM_TRANSIENT_FOR, 0 when not set.
  xcb_window_t TransientFor(xcb_window_t window);
  // Presses and releases the key of X keysym `keysym` in `window`, with the
  // modifier state `modifiers` (X's masks: kAlt for Alt).
  void TypeKey(xcb_window_t window, uint32_t keysym, uint16_t modifiers = 0);

  static constexpr uint32_t kEscape = 0xff1b;
  static constexpr uint32_t kReturn = 0xff0d;
  static constexpr uint16_t kAlt = XCB_MOD_MASK_1;

 private:
  QString Title(xcb_window_t window);
  xcb_keycode_t KeycodeOf(uint32_t keysym);
  xcb_atom_t AtomOf(const char* name);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace zorvane::test

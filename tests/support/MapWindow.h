// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: unmaps or maps a window on the X server behind Qt's back,
// as a window manager does when it minimises or withdraws it. Qt sees the
// window lose (or regain) its exposure while the widget stays "visible".
// GUI thread; needs the xcb platform and linking xcb.

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

namespace zorvane::test {

inline void SetMapped(QWindow* window, bool mapped) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr || window == nullptr)
    return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (mapped)
    xcb_map_window(connection, id);
  else
    xcb_unmap_window(connection, id);
  xcb_flush(connection);
}

}  // namespace zorvane::test

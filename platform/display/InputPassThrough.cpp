// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/InputPassThrough.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>

namespace zorvane {

// Makes a window let input through in two stages. PassInputThrough adds the Qt flag to those
// already set, and KeepPassingInputThrough, which acts only on Wayland, gives the window's surface
// an empty input region. The second needs the platform window and its surface, and returns without
// a change when either is not there yet.
void PassInputThrough(QWindow& window) {
  window.setFlags(window.flags() | Qt::WindowTransparentForInput);
}

void KeepPassingInputThrough(QWindow& window) {
  if (QGuiApplication::platformName() != QLatin1String("wayland") || window.handle() == nullptr)
    return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr)
    return;
  auto* compositor = static_cast<wl_compositor*>(
      native->nativeResourceForIntegration(QByteArrayLiteral("compositor")));
  auto* surface = static_cast<wl_surface*>(
      native->nativeResourceForWindow(QByteArrayLiteral("surface"), &window));
  if (compositor == nullptr || surface == nullptr)
    return;
  // A region with nothing in it: no point of the surface takes input.
  wl_region* nowhere = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(surface, nowhere);
  // Setting the region copies it into the surface's pending state, so the object is not needed
  // past this point.
  wl_region_destroy(nowhere);
}

}  // namespace zorvane

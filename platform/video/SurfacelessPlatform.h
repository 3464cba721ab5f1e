// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Qt platform for drawing without any display: OpenGL contexts on Mesa's
// surfaceless EGL platform (EGL_MESA_platform_surfaceless), offscreen
// surfaces as pbuffers or no surface at all, no windows. It lets the video
// render create a QOpenGLContext (which the 3D device needs) on a headless
// server, where neither X, Wayland nor a DRM device is there.
//
// Built into the program as a static Qt plugin under the name kPlatformName.
// Call before the QGuiApplication exists; any thread.

namespace zorvane {

inline constexpr const char* kSurfacelessPlatformName = "zorvane-surfaceless";

// Whether this machine's EGL offers a surfaceless display with an OpenGL
// context (Mesa does); it opens and closes an EGL display to find out.
bool SurfacelessEglAvailable();

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/video/SurfacelessPlatform.h"

// clang-format off
#include <EGL/egl.h>
#include <EGL/eglext.h>
// clang-format on

#include <QtGui/private/qeglconvenience_p.h>
#include <QtGui/private/qeglpbuffer_p.h>
#include <QtGui/private/qeglplatformcontext_p.h>
#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <QtGui/private/qgenericunixfontdatabase_p.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qplatformintegrationplugin.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cstring>
#include <memory>

namespace zorvane {

namespace {

// Lets Qt draw with OpenGL on an EGL display that has no screen behind it. Given the right
// platform name, the plugin opens the display and hands it to an integration, which makes contexts
// and pbuffer surfaces on it and terminates it when destroyed. SurfacelessEglAvailable opens the
// display in the same way, only to test the machine, and closes it again. A display that cannot be
// had is passed up as EGL_NO_DISPLAY and ends as null or false.
EGLDisplay OpenSurfacelessDisplay() {
  // Asked without a display, EGL lists its client extensions, or returns null if it does not
  // support such a query.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (clientExtensions == nullptr ||
      std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr)
    return EGL_NO_DISPLAY;
  // An address from eglGetProcAddress does not prove that the function is supported, which is why
  // the extension string is tested first.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr)
    return EGL_NO_DISPLAY;
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY)
    return EGL_NO_DISPLAY;
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE)
    return EGL_NO_DISPLAY;
  return display;
}

// A context whose surfaces are the pbuffers (or EGL_NO_SURFACE) of
// QEGLPbuffer.
class SurfacelessContext : public QEGLPlatformContext {
 public:
  using QEGLPlatformContext::QEGLPlatformContext;

 protected:
  EGLSurface eglSurfaceForPlatformSurface(QPlatformSurface* surface) override {
    // The cast holds only for offscreen surfaces, which createPlatformOffscreenSurface makes as
    // QEGLPbuffer.
    if (surface->surface()->surfaceClass() == QSurface::Offscreen)
      return static_cast<QEGLPbuffer*>(surface)->pbuffer();
    return EGL_NO_SURFACE;
  }
};

// A screen only so that Qt has one; nothing is shown on it.
class SurfacelessScreen : public QPlatformScreen {
 public:
  QRect geometry() const override { return QRect(0, 0, 3840, 2160); }
  int depth() const override { return 32; }
  QImage::Format format() const override { return QImage::Format_RGB32; }
};

class SurfacelessIntegration : public QPlatformIntegration {
 public:
  explicit SurfacelessIntegration(EGLDisplay display) : display_(display) {}
  ~SurfacelessIntegration() override {
    // handleScreenRemoved also deletes the screen, so there is no delete here. screen_ is null if
    // initialize never ran.
    if (screen_ != nullptr)
      QWindowSystemInterface::handleScreenRemoved(screen_);
    eglTerminate(display_);
  }

  void initialize() override {
    screen_ = new SurfacelessScreen;
    QWindowSystemInterface::handleScreenAdded(screen_);
  }

  // ThreadedOpenGL tells Qt that contexts may be used outside the GUI thread. Whatever is not
  // named here is reported as missing.
  bool hasCapability(Capability cap) const override {
    return cap == OpenGL || cap == ThreadedOpenGL || cap == RasterGLSurface;
  }

  QPlatformOpenGLContext* createPlatformOpenGLContext(QOpenGLContext* context) const override {
    const QSurfaceFormat format = context->format();
    // A config that can do pbuffers is preferred. A surface type of 0 puts no demand on the
    // surface, so the second attempt also finds configs fit only for a context without one.
    EGLConfig config = q_configFromGLFormat(display_, format, true, EGL_PBUFFER_BIT);
    if (config == nullptr)
      config = q_configFromGLFormat(display_, format, true, 0);
    return new SurfacelessContext(format, context->shareHandle(), display_, &config);
  }

  QPlatformOffscreenSurface* createPlatformOffscreenSurface(
      QOffscreenSurface* surface) const override {
    return new QEGLPbuffer(display_, surface->requestedFormat(), surface);
  }

  // There is nothing to show a window on; drawing goes to the offscreen surfaces.
  QPlatformWindow* createPlatformWindow(QWindow* /*window*/) const override { return nullptr; }
  QPlatformBackingStore* createPlatformBackingStore(QWindow* /*window*/) const override {
    return nullptr;
  }
  QAbstractEventDispatcher* createEventDispatcher() const override {
    return createUnixEventDispatcher();
  }
  // Qt wants a non-const pointer from this const method, hence the mutable member.
  QPlatformFontDatabase* fontDatabase() const override { return &fonts_; }
  QPlatformNativeInterface* nativeInterface() const override { return nullptr; }

 private:
  EGLDisplay display_;
  SurfacelessScreen* screen_ = nullptr;
  mutable QGenericUnixFontDatabase fonts_;
};

}  // namespace

// Binding the API tells whether EGL offers desktop OpenGL and not just OpenGL ES. EGL returns the
// same display for the same request, so terminating it here would also end one that a running
// integration uses; the test belongs before the application is created.
bool SurfacelessEglAvailable() {
  EGLDisplay display = OpenSurfacelessDisplay();
  if (display == EGL_NO_DISPLAY)
    return false;
  const bool openGl = eglBindAPI(EGL_OPENGL_API) == EGL_TRUE;
  eglTerminate(display);
  return openGl;
}

}  // namespace zorvane

class ZorvaneSurfacelessPlugin : public QPlatformIntegrationPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "SurfacelessPlatform.json")

 public:
  QPlatformIntegration* create(const QString& key, const QStringList& /*arguments*/) override {
    // Case is ignored in the name. Null for a different name or a missing display tells Qt that
    // this plugin gives no platform.
    if (key.compare(QLatin1String(zorvane::kSurfacelessPlatformName), Qt::CaseInsensitive) != 0)
      return nullptr;
    EGLDisplay display = zorvane::OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
      return nullptr;
    // From here on the integration owns the display and terminates it in its destructor.
    return new zorvane::SurfacelessIntegration(display);
  }
};

#include "SurfacelessPlatform.moc"

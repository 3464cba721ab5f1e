// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/DXDraw.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/FreedMemory.h"
#include "platform/display/InputPassThrough.h"

namespace zorvane {

namespace {

QSurfaceFormat DisplayFormat() {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setSwapInterval(1);  // present with the vertical sync where there is one
  return format;
}

}  // namespace

// The OpenGL window inside the widget. It only shows the picture: the window
// system is told to pass every pointer event over it (the mouse, the wheel,
// drag and drop) to the main window's own window beneath, where the widgets
// get them as from any other spot of the main window, and it never takes the
// keyboard focus. A key that reaches it all the same goes to the main window.
class TDXDraw::Surface : public QWindow {
 public:
  explicit Surface(TDXDraw& display) : display_(display) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(DisplayFormat());
    setFlag(Qt::WindowDoesNotAcceptFocus);
    PassInputThrough(*this);
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (QWindow* top = display_.window()->windowHandle())
          return QCoreApplication::sendEvent(top, event);
        return false;
      case QEvent::Expose:
        QWindow::event(event);
        KeepPassingInputThrough(*this);
        display_.FollowWindow();
        return true;
      default:
        return QWindow::event(event);
    }
  }

 private:
  TDXDraw& display_;
};

TDXDraw::TDXDraw(QWidget* parent) : QWidget(parent) {
  // A window manager that never grants the size asked for must not keep the
  // display down: after this long it is initialised at the size it has.
  sizeWait_.setSingleShot(true);
  sizeWait_.setInterval(kSizeWaitMs);
  connect(&sizeWait_, &QTimer::timeout, this, [this] {
    if (phase_ != Phase::WaitingForSize)
      return;
    EnterPhase(Phase::WaitingForWindow);
    FinishWaitingInitialize();
  });
  surface_ = new Surface(*this);
  container_ = QWidget::createWindowContainer(surface_, this);
  container_->setFocusPolicy(Qt::NoFocus);
  // A container hands drags on to its window, which takes none: refused
  // here, they go up to the widget that accepts drops (the main window).
  container_->setAcceptDrops(false);
  // The pointer's moves over the picture arrive at the container, which
  // passes them up to this widget (for whoever follows the pointer).
  container_->setMouseTracking(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_);
}

TDXDraw::~TDXDraw() {
  if (topLevel_)
    topLevel_->removeEventFilter(this);
  if (device_ && context_) {
    context_->makeCurrent(surface_);
    ReleaseDevice();
    context_->doneCurrent();
  }
}

void TDXDraw::EnterPhase(Phase next, QSize awaitedWindowSize) {
  phase_ = next;
  if (next == Phase::WaitingForSize) {
    awaitedWindowSize_ = awaitedWindowSize;
    sizeWait_.start();
  } else {
    awaitedWindowSize_ = QSize();
    sizeWait_.stop();
  }
}

void TDXDraw::Initialize() {
  if (Initialized())
    Finalize();
  QWidget* const frame = window();
  // A switch between full screen and a window reaches its final size only
  // once the window system has carried it out: the surface is initialised
  // then, once, rather than at the old size and again at the new one.
  // The mode asked for counts as well as the one the window reports: a
  // window resized without a window manager no longer reports full screen.
  const bool isFullScreen = shownFullScreen_ || frame->isFullScreen();
  QSize finalSize;
  if (fullScreen_ && !isFullScreen) {
    frame->showFullScreen();
    if (const QScreen* screen = frame->screen())
      finalSize = screen->geometry().size();
  } else if (!fullScreen_ && isFullScreen) {
    frame->showNormal();
    finalSize = windowedSize_;
  }
  shownFullScreen_ = fullScreen_;
  if (finalSize.isValid() && frame->size() != finalSize) {
    EnterPhase(Phase::WaitingForSize, finalSize);
    return;  // the resize to it finishes it
  }
  EnterPhase(Phase::WaitingForWindow);
  FinishWaitingInitialize();  // else the first show finishes it
}

void TDXDraw::InitializeNow() {
  if (!shownFullScreen_)
    windowedSize_ = window()->size();  // where leaving full screen returns to
  EnterPhase(Phase::Creating);
  auto fail = [this](const QString& reason) {
    ReleaseDevice();
    EnterPhase(Phase::Down);
    if (context_)
      context_->doneCurrent();
    emit initializeFailed(reason);
  };
  if (!context_) {
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(DisplayFormat());
    if (!context_->create()) {
      context_.reset();
      fail(QStringLiteral("OpenGL 3.3 is not available (no OpenGL context could be made)"));
      return;
    }
  }
  if (!context_->makeCurrent(surface_)) {
    fail(QStringLiteral("OpenGL 3.3 is not available (the context cannot draw into the window)"));
    return;
  }
  try {
    const bool depth = context_->format().depthBufferSize() > 0;
    const GLuint framebuffer = context_->defaultFramebufferObject();
    device_ = std::make_unique<D3DDevice>(context_.get(), framebuffer, depth);
    device_->SetSurface(SurfaceWidth(), SurfaceHeight(), framebuffer);
    text_ = std::make_unique<GlyphText>(context_.get());
  } catch (const std::exception& e) {
    fail(QString::fromStdString(e.what()));
    return;
  }
  framePresented_ = false;
  EnterPhase(Phase::Announcing);
  // Up once the handlers are through, also when one throws; unless one of
  // them finalised or initialised the display again meanwhile.
  struct UpAfterwards {
    TDXDraw& display;
    ~UpAfterwards() {
      if (display.phase_ == Phase::Announcing)
        display.EnterPhase(Phase::Up);
    }
  } const upAfterwards{*this};
  emit initialized();
  emit surfaceInitialized();
}

void TDXDraw::Finalize() {
  if (!Initialized()) {
    // An initialisation still waiting for its surface or its size is dropped.
    if (WaitingToInitialize())
      EnterPhase(Phase::Down);
    return;
  }
  emit finalized();  // the handlers still have the device
  EnterPhase(Phase::Down);
  if (context_)
    context_->makeCurrent(surface_);
  ReleaseDevice();
}

void TDXDraw::ReleaseDevice() {
  grabTarget_.reset();
  if (text_)
    text_->ReleaseResources();
  text_.reset();
  if (device_)
    device_->ReleaseResources();
  device_.reset();
}

bool TDXDraw::Exposed() const {
  return isVisible() && topLevel_ && topLevel_->isExposed() && surface_->handle() != nullptr;
}

bool TDXDraw::CanDraw() const {
  return phase_ == Phase::Up && device_ && context_ && context_->isValid() && Exposed() &&
         SurfaceWidth() > 0 && SurfaceHeight() > 0;
}

int32_t TDXDraw::SurfaceWidth() const {
  return static_cast<int32_t>(qRound(width() * devicePixelRatioF()));
}

int32_t TDXDraw::SurfaceHeight() const {
  return static_cast<int32_t>(qRound(height() * devicePixelRatioF()));
}

void TDXDraw::MakeCurrent() {
  if (!context_)
    return;
  context_->makeCurrent(surface_);
  if (device_)
    device_->SetSurface(SurfaceWidth(), SurfaceHeight(), context_->defaultFramebufferObject());
}

void TDXDraw::Flip() {
  if (!device_ || !context_)
    return;
  MakeCurrent();
  text_->DrawFrame(context_->defaultFramebufferObject(), SurfaceWidth(), SurfaceHeight());
  device_->EndFrame();
  context_->swapBuffers(surface_);
  framePresented_ = true;
  // Raised from the event loop, as a window system that shows the frame
  // later would: the frame timer goes on from there.
  presentPending_ = true;
  presentRequested_.start();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!presentPending_)
          return;
        presentPending_ = false;
        emit presented();
      },
      Qt::QueuedConnection);
}

// The window surface's own pixels are gone once swapped; the device and the
// text draw the frame again, the same way, into a framebuffer of the same
// size and kind.
QImage TDXDraw::grabFramebuffer() {
  if (!framePresented_ || !device_ || !context_)
    return {};
  MakeCurrent();
  const QSize size(SurfaceWidth(), SurfaceHeight());
  if (!grabTarget_ || grabTarget_->size() != size) {
    grabTarget_.reset();
    grabTarget_ = std::make_unique<QOpenGLFramebufferObject>(
        size, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8);
  }
  if (!grabTarget_->isValid() || !device_->DrawShownFrame(grabTarget_->handle()))
    return {};
  text_->DrawShown(grabTarget_->handle(), size.width(), size.height());
  const QImage image = grabTarget_->toImage(true).convertToFormat(QImage::Format_RGB32);
  context_->functions()->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
  return image;
}

void TDXDraw::FollowWindow() {
  if (FinishWaitingInitialize())
    return;
  FollowExposure();
  FollowSurfaceSize();
}

bool TDXDraw::FinishWaitingInitialize() {
  const bool ready = phase_ == Phase::WaitingForWindow ||
                     (phase_ == Phase::WaitingForSize && window()->size() == awaitedWindowSize_);
  if (!ready || !isVisible() || surface_->handle() == nullptr)
    return false;
  InitializeNow();
  return true;
}

void TDXDraw::FollowExposure() {
  const bool exposed = Exposed();
  if (exposed != exposed_) {
    exposed_ = exposed;
    // Nothing is drawn until the window is seen again: what the frames
    // left free in the heap goes back to the system meanwhile.
    if (!exposed_)
      ReturnFreedMemory();
    emit exposedChanged(exposed_);
  }
}

void TDXDraw::FollowSurfaceSize() {
  if (!Initialized() || !device_)
    return;
  if (device_->SurfaceWidth() == SurfaceWidth() && device_->SurfaceHeight() == SurfaceHeight())
    return;
  MakeCurrent();
  emit surfaceResized();
}

void TDXDraw::WatchTopLevel() {
  QWindow* top = window()->windowHandle();
  if (top == topLevel_)
    return;
  if (topLevel_)
    topLevel_->removeEventFilter(this);
  topLevel_ = top;
  if (topLevel_)
    topLevel_->installEventFilter(this);
}

bool TDXDraw::eventFilter(QObject* watched, QEvent* event) {
  if (watched == topLevel_ && event->type() == QEvent::Expose) {
    // After the window has taken it in, so isExposed answers for it.
    QMetaObject::invokeMethod(this, &TDXDraw::FollowWindow, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool TDXDraw::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      WatchTopLevel();
      FollowWindow();
      break;
    case QEvent::Hide:
      FollowWindow();
      break;
    case QEvent::ParentChange:
      // Another window: the display comes back there with a new context.
      if (Initialized() || WaitingToInitialize()) {
        Finalize();
        EnterPhase(Phase::WaitingForWindow);
      }
      if (context_) {
        context_->doneCurrent();
        context_.reset();
      }
      WatchTopLevel();
      break;
    case QEvent::CursorChange:
      surface_->setCursor(cursor());
      break;
    case QEvent::Leave:
      emit pointerLeft();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TDXDraw::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FollowWindow();
}

void TDXDraw::contextMenuEvent(QContextMenuEvent* event) {
  if (popupMenu_)
    popupMenu_->popup(event->globalPos());
}

void TDXDraw::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event);
}
void TDXDraw::mouseReleaseEvent(QMouseEvent* event) {
  emit mouseReleased(event);
}
void TDXDraw::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMoved(event);
}

}  // namespace zorvane

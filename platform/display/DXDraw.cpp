#include "platform/display/DXDraw.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>

namespace zorvane {

namespace {

// Sets the flag for its lifetime, also when a handler inside throws.
class InitializingScope {
 public:
  explicit InitializingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~InitializingScope() { flag_ = false; }
  InitializingScope(const InitializingScope&) = delete;
  InitializingScope& operator=(const InitializingScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TDXDraw::TDXDraw(QWidget* parent) : QOpenGLWidget(parent) {
  // A window manager that never grants the size asked for must not keep the
  // display down: after this long it is initialised at the size it has.
  sizeWait_.setSingleShot(true);
  sizeWait_.setInterval(kSizeWaitMs);
  connect(&sizeWait_, &QTimer::timeout, this, [this] {
    awaitedWindowSize_ = QSize();
    if (initializePending_ && context() != nullptr && context()->isValid())
      InitializeNow();
  });
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setSwapInterval(1);  // present with the vertical sync where there is one
  setFormat(format);
  // The frame is drawn outside paintGL and must survive until it is shown.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  connect(this, &QOpenGLWidget::frameSwapped, this, &TDXDraw::OnFrameSwapped);
}

TDXDraw::~TDXDraw() {
  // The context goes away in QOpenGLWidget's destructor, after this object's
  // own part is gone: release here and take the handler off first.
  QObject::disconnect(contextConnection_);
  if (device_ && context() != nullptr) {
    makeCurrent();
    ReleaseDevice();
    doneCurrent();
  }
}

void TDXDraw::Initialize() {
  if (initialized_)
    Finalize();
  StopWaitingForSize();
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
  initializePending_ = true;
  if (finalSize.isValid() && frame->size() != finalSize) {
    awaitedWindowSize_ = finalSize;
    sizeWait_.start();
    return;  // resizeGL finishes it
  }
  if (context() == nullptr || !context()->isValid())
    return;  // initializeGL finishes it
  InitializeNow();
}

void TDXDraw::StopWaitingForSize() {
  awaitedWindowSize_ = QSize();
  sizeWait_.stop();
}

void TDXDraw::InitializeNow() {
  initializePending_ = false;
  StopWaitingForSize();
  if (!shownFullScreen_)
    windowedSize_ = window()->size();  // where leaving full screen returns to
  initializing_ = true;
  makeCurrent();
  if (!contextConnection_) {
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
      // A display that was up (or on its way up) comes back on the widget's
      // next context.
      const bool comesBack = initialized_ || initializePending_;
      makeCurrent();
      Finalize();
      doneCurrent();
      initializePending_ = comesBack;
      QObject::disconnect(contextConnection_);
    });
  }
  try {
    const bool depth = context()->format().depthBufferSize() > 0;
    device_ = std::make_unique<D3DDevice>(context(), defaultFramebufferObject(), depth);
    device_->SetSurface(SurfaceWidth(), SurfaceHeight(), defaultFramebufferObject());
  } catch (const DeviceError& e) {
    device_.reset();
    initializing_ = false;
    doneCurrent();
    emit initializeFailed(QString::fromStdString(e.what()));
    return;
  }
  initialized_ = true;
  // The handlers may throw; the display is initialised all the same.
  const InitializingScope scope(initializing_);
  emit initialized();
  emit surfaceInitialized();
}

void TDXDraw::Finalize() {
  // An initialisation still waiting for its context or its size is dropped.
  initializePending_ = false;
  StopWaitingForSize();
  if (!initialized_)
    return;
  ReleaseCanvas();
  emit finalized();
  initialized_ = false;
  if (context() != nullptr)
    makeCurrent();
  ReleaseDevice();
}

void TDXDraw::ReleaseDevice() {
  ReleaseCanvas();
  paintDevice_.reset();
  if (device_)
    device_->ReleaseResources();
  device_.reset();
}

bool TDXDraw::CanDraw() const {
  return initialized_ && !initializing_ && device_ && context() != nullptr &&
         context()->isValid() && isVisible() && SurfaceWidth() > 0 && SurfaceHeight() > 0;
}

int32_t TDXDraw::SurfaceWidth() const {
  return static_cast<int32_t>(qRound(width() * devicePixelRatioF()));
}

int32_t TDXDraw::SurfaceHeight() const {
  return static_cast<int32_t>(qRound(height() * devicePixelRatioF()));
}

void TDXDraw::MakeCurrent() {
  makeCurrent();
  // The widget's framebuffer can be replaced (a resize, a new window); the
  // device always draws into the current one.
  if (device_)
    device_->SetSurface(SurfaceWidth(), SurfaceHeight(), defaultFramebufferObject());
}

// The painter and its paint device are kept from frame to frame; only the
// painting itself begins and ends every frame.
QPainter& TDXDraw::Canvas() {
  if (!painter_.isActive()) {
    makeCurrent();
    const QSize size(SurfaceWidth(), SurfaceHeight());
    if (!paintDevice_)
      paintDevice_ = std::make_unique<QOpenGLPaintDevice>(size);
    paintDevice_->setSize(size);
    paintDevice_->setDevicePixelRatio(devicePixelRatioF());
    painter_.begin(paintDevice_.get());
  }
  return painter_;
}

void TDXDraw::ReleaseCanvas() {
  if (painter_.isActive())
    painter_.end();
}

void TDXDraw::Flip() {
  ReleaseCanvas();
  presentPending_ = true;
  presentRequested_.start();
  update();
}

void TDXDraw::OnFrameSwapped() {
  if (!presentPending_)
    return;
  presentPending_ = false;
  emit presented();
}

void TDXDraw::initializeGL() {
  if (initializePending_ && !awaitedWindowSize_.isValid())
    InitializeNow();
}

void TDXDraw::resizeGL(int, int) {
  if (!initialized_) {
    if (initializePending_ && awaitedWindowSize_.isValid() &&
        window()->size() == awaitedWindowSize_)
      InitializeNow();
    return;
  }
  if (!device_)
    return;
  const bool sizeChanged =
      device_->SurfaceWidth() != SurfaceWidth() || device_->SurfaceHeight() != SurfaceHeight();
  device_->SetSurface(SurfaceWidth(), SurfaceHeight(), defaultFramebufferObject());
  if (!sizeChanged)
    return;  // the first resize after initialising changes nothing
  if (paintDevice_)
    paintDevice_->setSize(QSize(SurfaceWidth(), SurfaceHeight()));
  emit surfaceResized();
}

// The frame is drawn by the frame loop; painting only shows what is there.
void TDXDraw::paintGL() {}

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

}  // namespace zorvane

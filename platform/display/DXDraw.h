#pragma once

// The display: a QOpenGLWidget that carries the 3D device and presents the
// frames the frame loop draws into it.
//
// Initialize finalises a display that is up (raising finalized), creates the
// device in the widget's context and raises initialized, then
// surfaceInitialized, once per initialisation and at the surface's final
// size. Before the widget is first shown it has no context; the
// initialisation then runs as soon as the context exists. A switch between
// full screen and a window is initialised once the window has its new size
// (the screen's, or the window's size before full screen), or after
// kSizeWaitMs at whatever size it has. A context that cannot carry the device
// (no OpenGL 3.3 core) raises initializeFailed with the reason, and the
// display stays unable to draw. A later resize of an initialised display
// follows the surface and raises only surfaceResized; the context going away
// finalises the display.
//
// A frame: CanDraw, MakeCurrent, the device's calls, Canvas for text over the
// finished 3D picture (QPainter, released by ReleaseCanvas or Flip), Flip.
// Drawing happens outside paintGL into the widget's framebuffer, which keeps
// its contents until the next frame (partial update), and Flip asks the window
// to show it; presented follows once the window has swapped.
//
// GUI thread only.

#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/d3d/D3DDevice.h"

class QOpenGLPaintDevice;

namespace zorvane {

class TDXDraw : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TDXDraw(QWidget* parent = nullptr);
  ~TDXDraw() override;

  // The longest an initialisation waits for a full-screen switch's size.
  static constexpr int kSizeWaitMs = 500;

  void Initialize();
  // Also drops an initialisation still waiting for its context or size.
  void Finalize();
  // Initialised, not in the middle of (re)initialising, with a usable
  // context and a visible surface of non-zero size.
  bool CanDraw() const;
  bool Initialized() const { return initialized_; }

  // Surface size in pixels (device pixels).
  int32_t SurfaceWidth() const;
  int32_t SurfaceHeight() const;

  // The device while initialised, else null.
  D3DDevice* Device() { return device_.get(); }

  // Makes the context current with the frame's framebuffer bound.
  void MakeCurrent();

  // A painter over the frame for text; opened on first use in a frame.
  QPainter& Canvas();
  void ReleaseCanvas();

  // Shows the frame drawn since the last flip.
  void Flip();
  bool PresentPending() const { return presentPending_; }
  // How long the last flip has waited for the window to show it.
  int64_t PresentPendingNs() const { return presentRequested_.nsecsElapsed(); }

  // Applied by the next Initialize: full screen on the widget's window, or a
  // normal window.
  bool FullScreen() const { return fullScreen_; }
  void SetFullScreen(bool fullScreen) { fullScreen_ = fullScreen; }

  // Opened by a right click while set.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

 signals:
  void initialized();
  void surfaceInitialized();
  // The surface of an initialised display changed size (the device already
  // draws at the new size): the size-dependent states need applying again.
  void surfaceResized();
  void finalized();
  void initializeFailed(const QString& reason);
  void presented();
  void mousePressed(QMouseEvent* event);
  void mouseReleased(QMouseEvent* event);

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void InitializeNow();
  void StopWaitingForSize();
  void ReleaseDevice();
  void OnFrameSwapped();

  std::unique_ptr<D3DDevice> device_;
  std::unique_ptr<QOpenGLPaintDevice> paintDevice_;
  QPainter painter_;
  bool initialized_ = false;
  bool initializing_ = false;
  bool initializePending_ = false;
  QMetaObject::Connection contextConnection_;
  bool fullScreen_ = false;
  // While a mode switch is under way: the window size that finishes it.
  QSize awaitedWindowSize_;
  QSize windowedSize_;            // the window's size before full screen
  bool shownFullScreen_ = false;  // the mode last asked of the window
  QTimer sizeWait_;
  bool presentPending_ = false;
  QElapsedTimer presentRequested_;
  QPointer<QMenu> popupMenu_;
};

}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The display: a widget that carries the 3D device and presents the frames
// the frame loop draws into it. It draws straight into the window surface
// of an OpenGL window of its own (a QWindow inside the widget), so a frame
// costs its drawing and one swap, with no framebuffer of its own to
// composite into the window afterwards.
//
// Initialize finalises a display that is up (raising finalized), creates the
// device in the display's context and raises initialized, then
// surfaceInitialized, once per initialisation and at the surface's final
// size. Before the widget is first shown it has no window surface; the
// initialisation then runs as soon as it is shown. A switch between full
// screen and a window is initialised once the window has its new size (the
// screen's, or the window's size before full screen), or after kSizeWaitMs
// at whatever size it has. A context that cannot carry the device (no OpenGL
// 3.3 core) raises initializeFailed with the reason, and the display stays
// unable to draw. A later resize of an initialised display follows the
// surface and raises only surfaceResized; the widget moving to another
// window finalises the display, which comes back there.
//
// A frame: CanDraw, MakeCurrent, the device's calls, Text for the lines over
// the finished 3D picture, Flip, which draws the text and presents the frame;
// presented follows from the event loop. grabFramebuffer gives the frame last presented, drawn
// once more from what the device and the text kept of it.
//
// The display can draw only while its window is exposed on the screen (not
// hidden, unmapped or minimised); exposedChanged says when that changes.
//
// The OpenGL window takes no input of its own: the window system delivers
// the pointer over the picture (buttons, the wheel, drag and drop) to the
// main window's window, so the widget and its parents get those events just
// as over any other widget (an ignored event travels on up to the main
// window, a drop goes to the first widget up the line that accepts drops).
//
// GUI thread only.

#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/d3d/D3DDevice.h"
#include "platform/d3d/GlyphText.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QWindow;

namespace zorvane {

class TDXDraw : public QWidget {
  Q_OBJECT

 public:
  explicit TDXDraw(QWidget* parent = nullptr);
  ~TDXDraw() override;

  // The longest an initialisation waits for a full-screen switch's size.
  static constexpr int kSizeWaitMs = 500;

  void Initialize();
  // Also drops an initialisation still waiting for its surface or size.
  void Finalize();
  // Initialised, not in the middle of (re)initialising, with a usable
  // context, exposed on the screen, and a surface of non-zero size.
  bool CanDraw() const;
  // The device is there: from initialized until finalized has been raised.
  bool Initialized() const { return phase_ == Phase::Announcing || phase_ == Phase::Up; }
  // The window is on the screen and can show a frame.
  bool Exposed() const;

  // Surface size in pixels (device pixels).
  int32_t SurfaceWidth() const;
  int32_t SurfaceHeight() const;

  // The device while initialised, else null.
  D3DDevice* Device() { return device_.get(); }
  // The text over the frame, drawn by Flip; valid while initialised.
  GlyphText& Text() { return *text_; }

  // Makes the context current on the window surface.
  void MakeCurrent();

  // Draws the frame's text and shows the frame.
  void Flip();
  // Set by Flip until presented is raised; how long that has been.
  bool PresentPending() const { return presentPending_; }
  int64_t PresentPendingNs() const { return presentRequested_.nsecsElapsed(); }

  // The frame last presented (empty before the first).
  QImage grabFramebuffer();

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
  void exposedChanged(bool exposed);
  void mousePressed(QMouseEvent* event);
  void mouseReleased(QMouseEvent* event);
  // The pointer moved over the display (with or without a button held), at
  // event->position() in the widget's coordinates; and it left the display.
  void mouseMoved(QMouseEvent* event);
  void pointerLeft();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Surface;

  // Where the display is in its life. EnterPhase is the one place it
  // changes; the size wait's timer runs exactly while WaitingForSize.
  enum class Phase {
    Down,              // no device: not initialised yet, finalised, or failed
    WaitingForWindow,  // Initialize asked for; waits to be shown with a surface
    WaitingForSize,    // the same after a mode switch, also for awaitedWindowSize_
    Creating,          // the context and the device being made
    Announcing,        // the device is up; initialized and surfaceInitialized raised
    Up,                // initialised, drawing while exposed
  };
  // awaitedWindowSize is the size WaitingForSize waits for (else none).
  void EnterPhase(Phase next, QSize awaitedWindowSize = QSize());
  bool WaitingToInitialize() const {
    return phase_ == Phase::WaitingForWindow || phase_ == Phase::WaitingForSize;
  }

  void InitializeNow();
  void ReleaseDevice();
  void WatchTopLevel();
  // The window was shown, hidden, exposed or resized: finishes a waiting
  // initialisation if it can go on now; otherwise follows the exposure and
  // the surface's size.
  void FollowWindow();
  // Runs the waiting initialisation if the display is shown with a surface
  // (and, after a mode switch, the window has its final size); true if it ran.
  bool FinishWaitingInitialize();
  // Raises exposedChanged when the window was hidden or shown again.
  void FollowExposure();
  // Brings the device of an initialised display to a new surface size and
  // raises surfaceResized.
  void FollowSurfaceSize();

  Surface* surface_ = nullptr;    // owned by container_
  QWidget* container_ = nullptr;  // child widget holding surface_
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<D3DDevice> device_;
  std::unique_ptr<GlyphText> text_;
  std::unique_ptr<QOpenGLFramebufferObject> grabTarget_;  // for grabFramebuffer
  Phase phase_ = Phase::Down;
  // In WaitingForSize: the window size that finishes the mode switch, and
  // the timer that gives up waiting for it.
  QSize awaitedWindowSize_;
  QTimer sizeWait_;
  // The frames, apart from the phase: whether one was presented since the
  // initialisation (there is something to grab), and whether the last Flip
  // still waits for presented (which may come after a finalisation).
  bool framePresented_ = false;
  bool presentPending_ = false;
  QElapsedTimer presentRequested_;
  // The exposure last reported: the window's, whatever the phase.
  bool exposed_ = false;
  QPointer<QWindow> topLevel_;
  // The mode asked for (taken up by the next Initialize), apart from the
  // phase as it outlives initialisations.
  bool fullScreen_ = false;
  // The mode last asked of the window, and its size in a window.
  bool shownFullScreen_ = false;
  QSize windowedSize_;
  QPointer<QMenu> popupMenu_;
};

}  // namespace zorvane

/*
 * Hosts a display in a fixed-size window and runs a frame on each timer event. The constructor
 * prepares the state and connects the signals before it starts the display. Once the surface is
 * ready, DXDrawInitializeSurface sets up the device and calls ApplyStates, which copies the
 * window's flags into the state and the frame loop. The frame loop works on the same State and
 * Controls objects, so changes there reach it directly.
 */
#include "app/SceneWindow.h"

#include <QVBoxLayout>
#include <exception>

#include "app/TextScrambler.h"
#include "platform/ErrorBox.h"
#include "platform/MessageBoxes.h"
#include "scene/gl/SceneDraw.h"

namespace zorvane {

SceneWindow::SceneWindow(QWidget* parent)
    : QWidget(parent),
      display_(new TDXDraw(this)),
      timer_(this),
      loop_(*display_, timer_, State, Controls) {
  setWindowTitle(QStringLiteral("Zorvane"));
  setFixedSize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(display_);
  display_->setCursor(Qt::CrossCursor);

  TextKeyBase = kTextKeyBaseValue;
  HeightScale = 1.0f;
  LevelGain = 1.0f;
  StartBin = 2;
  State.ShowBanner = true;
  State.UseColors = true;
  State.ShowColumns = true;
  State.ResetHistory();
  State.SetGridSize(24, 24);

  connect(display_, &TDXDraw::surfaceInitialized, this, &SceneWindow::DXDrawInitializeSurface);
  // Queued: the box's own event loop must not run inside the display's
  // context set-up.
  connect(
      display_, &TDXDraw::initializeFailed, this,
      [](const QString& reason) { ShowErrorBox(reason); }, Qt::QueuedConnection);
  timer_.SetInterval(1);
  timer_.SetActiveOnly(false);
  timer_.SetDisplay(display_);
  connect(&timer_, &TDXTimer::timer, this, [this](int lag) {
    // A failing frame is reported and the next event draws again.
    try {
      loop_.DXTimerTimer(lag);
    } catch (const std::exception& e) {
      ShowErrorBox(QString::fromUtf8(e.what()));
    }
  });
  // Comes last, so that neither outcome can be signalled before its handler is connected.
  display_->Initialize();
}

void SceneWindow::ApplyStates() {
  D3DDevice* device = display_->Device();
  // Lets callers change Controls before a device exists; the values are then sent when the surface
  // is initialised.
  if (device == nullptr)
    return;
  display_->MakeCurrent();
  ApplyRendererStates(*device, Controls);
  loop_.BackgroundColor = Controls.WhiteBackground ? 0xFFFFFFu : 0u;
  State.UseColors = UseColors;
  loop_.ShowFPS = UseFpsText;
  SelectRowPrimitiveType(Controls.PrimitiveItem);
}

void SceneWindow::DXDrawInitializeSurface() {
  D3DDevice& device = *display_->Device();
  ApplyViewport(device);
  ApplyStates();
  // A failed light is only reported, and the projection is still set.
  if (ApplyLight(device) != D3D_OK)
    ShowMessageBox(QStringLiteral("chyba Light"), ApplicationTitle(), BoxIcon::None);
  ApplyProjection(device, 1.0);
}

}  // namespace zorvane

#include "app/SceneWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>
#include <exception>

#include "app/TextScrambler.h"
#include "scene/gl/SceneDraw.h"

namespace zorvane {

SceneWindow::SceneWindow(QWidget* parent)
    : QWidget(parent), display_(new TDXDraw(this)), timer_(this), loop_(*display_, timer_, State, Controls) {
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
  connect(display_, &TDXDraw::initializeFailed, this, &SceneWindow::ShowError);
  timer_.SetInterval(1);
  timer_.SetActiveOnly(false);
  timer_.SetDisplay(display_);
  connect(&timer_, &TDXTimer::timer, this, [this](int lag) {
    // A failing frame is reported and the next event draws again.
    try {
      loop_.DXTimerTimer(lag);
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
    }
  });
  display_->Initialize();
}

void SceneWindow::ShowError(const QString& message) {
  // The box runs its own event loop, in which frames go on; a failure that
  // repeats meanwhile does not stack further boxes.
  if (showingError_) return;
  showingError_ = true;
  QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
  showingError_ = false;
}

void SceneWindow::ApplyStates() {
  D3DDevice* device = display_->Device();
  if (device == nullptr) return;
  display_->MakeCurrent();
  ApplyRendererStates(*device, Controls);
  loop_.BackgroundColor = Controls.WhiteBackground ? 0xFFFFFFu : 0u;
  State.UseColors = UseColors;
  loop_.ShowFPS = UseFpsText;
  SelectRowPrimitiveType(Controls);
}

void SceneWindow::DXDrawInitializeSurface() {
  D3DDevice& device = *display_->Device();
  ApplyViewport(device);
  ApplyStates();
  if (ApplyLight(device) != D3D_OK) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                    QStringLiteral("chyba Light"), QMessageBox::Ok, this);
    box.exec();
  }
  ApplyProjection(device, 1.0);
}

}  // namespace zorvane

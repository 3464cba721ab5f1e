// SPDX-License-Identifier: GPL-3.0-or-later
// The reference program the real one is measured against: the same scene
// drawn the plainest way. It builds the geometry once from a history of the
// same sound the program records (our scene code through the device, copied
// out as the device hands it to GL), then every frame clears, uploads it
// whole, makes one draw per run and paints the overlay text with QPainter,
// into a QOpenGLWidget. It takes the program's keys for the grid
// (keypad + and -), the surface (P) and the columns (S), and writes the same
// frame statistics (ZORVANE_FRAME_STATS), so bench/program_figures can run
// it in turn with the program.
//
//   plain_view HISTORY.raw
//
// HISTORY.raw: signed 16-bit mono samples at 44.1 kHz, at least one block
// (2048 samples) per history row of the largest grid.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/SpectrumState.h"
#include "bench/SceneReplay.h"
#include "platform/display/FrameMemory.h"
#include "platform/display/FrameStatistics.h"
#include "scene/D3DColorPlane.h"
#include "scene/draw/OverlayText.h"
#include "scene/draw/SceneDraw.h"
#include "scene/draw/SpectrumSurface.h"

namespace {

using namespace zorvane;

constexpr std::array<int, 4> kGridSizes{16, 24, 32, 64};
constexpr int kBlockSamples = SpectrumState::kBlockBytes / 2;

class PlainView : public QOpenGLWidget {
 public:
  explicit PlainView(std::vector<int16_t> sound) : sound_(std::move(sound)) {
    setWindowTitle(QStringLiteral("Zorvane reference"));
    setFixedSize(640, 480);
    // As at the program's start (a new state has the detector's start bin
    // and level gain): the height knob's scale, the view window's columns on
    // and surface off, colours on.
    state_.HeightScale = HeightScaleFor(controls_);
    state_.UseColors = true;
    state_.ShowColumns = true;
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
      if (statistics_)
        statistics_->FramePresented();
      update();  // the next frame at once, as fast as it goes
    });
  }

  ~PlainView() override {
    makeCurrent();
    if (device_)
      device_->ReleaseResources();
    doneCurrent();
  }

  void SetStatistics(FrameStatistics* statistics) { statistics_ = statistics; }

 protected:
  void initializeGL() override {
    device_ = std::make_unique<D3DDevice>(context(), defaultFramebufferObject(), true);
    stale_ = true;
  }

  void paintGL() override {
    device_->SetSurface(width(), height(), defaultFramebufferObject());
    if (stale_)
      Rebuild();
    auto* gl = context()->functions();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClearDepthf(1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bench::DrawCaptured(*device_, capture_);

    QPainter painter(this);
    painter.setFont(OverlayFont());
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawText(
        QPoint(OverlayText::kHiddenFpsX, OverlayText::kFpsY + painter.fontMetrics().ascent()),
        QStringLiteral("0"));
  }

  void keyReleaseEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Plus:
        grid_ = std::min(grid_ + 1, static_cast<int>(kGridSizes.size()) - 1);
        break;
      case Qt::Key_Minus:
        grid_ = std::max(grid_ - 1, 0);
        break;
      case Qt::Key_P:
        state_.ShowSurface = !state_.ShowSurface;
        break;
      case Qt::Key_S:
        state_.ShowColumns = !state_.ShowColumns;
        break;
      default:
        QOpenGLWidget::keyReleaseEvent(event);
        return;
    }
    stale_ = true;
  }

 private:
  // The scene's geometry for the current grid and switches, from the rows
  // the sound makes, copied out of the device once.
  void Rebuild() {
    stale_ = false;
    const int n = kGridSizes[static_cast<size_t>(grid_)];
    state_.SelectRowPrimitiveType(controls_.PrimitiveItem);
    state_.SetGridSize(n, n);
    for (size_t at = 0; at + kBlockSamples <= sound_.size(); at += kBlockSamples) {
      state_.StoreBlock(sound_.data() + at);
      state_.MakeNewRow();
    }
    state_.FillSurface();
    ApplyViewport(*device_);
    ApplyRendererStates(*device_, controls_);
    ApplyLight(*device_);
    ApplyProjection(*device_, 1.0);
    capture_ = {};
    bench::CaptureNextScene(*device_, &capture_);
    DrawScene(*device_, state_, state_.ShownSurface(), controls_, 0, columnVertices_.data());
    device_->WatchNextScene(nullptr);  // an empty scene hands over nothing
  }

  std::vector<int16_t> sound_;
  SceneState state_;
  SceneControls controls_;
  std::array<Vertex, kColumnScratchVertices> columnVertices_{};
  std::unique_ptr<D3DDevice> device_;
  bench::SceneCapture capture_;
  FrameStatistics* statistics_ = nullptr;
  int grid_ = 1;  // 24 x 24, as at the program's start
  bool stale_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  KeepFrameMemory();  // as the program does: the renderer's frame memory is not trimmed away
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setSwapInterval(1);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_view HISTORY.raw\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "plain_view: cannot read %s\n", argv[1]);
    return 2;
  }
  const QByteArray bytes = file.readAll();
  std::vector<int16_t> sound(static_cast<size_t>(bytes.size()) / 2);
  std::memcpy(sound.data(), bytes.constData(), sound.size() * 2);
  if (sound.size() < static_cast<size_t>(kBlockSamples) * kHistoryRows) {
    std::fprintf(stderr, "plain_view: %s holds fewer than %d blocks\n", argv[1], kHistoryRows);
    return 2;
  }

  PlainView view(std::move(sound));
  const std::unique_ptr<FrameStatistics> statistics = FrameStatistics::FromEnvironment();
  view.SetStatistics(statistics.get());
  view.show();
  return QApplication::exec();
}

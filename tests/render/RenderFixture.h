// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared set-up of the rendering tests: the main window shown on the virtual
// X server over the scripted sound source (capture runs, no sound arrives)
// with its frame timer stopped, frames drawn on demand and grabbed, scene
// points projected to pixels, and colour checks with tolerances.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>

#include "app/Spec_f.h"
#include "controls/Nahled_f.h"
#include "platform/wavein/ScriptedWaveIn.h"
#include "scene/Camera.h"
#include "scene/Stav3D_f.h"

namespace zorvane {

struct Rgb {
  int r, g, b;
};

inline Rgb PixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel of a scene point under the world transform and the projection at
// scale 1 on a surface of width x height.
inline QPointF Project(const Matrix4& world, const Vector3& p, int width, int height) {
  Matrix4 proj = ProjectionMatrix(1.0, width, height), m;
  MultiplyMatrix(m, world, proj);
  const double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const double w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  return {(x / w + 1.0) * 0.5 * width, (1.0 - y / w) * 0.5 * height};
}

class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    SetWaveInSource(script_->Factory());
    window_ = std::make_unique<TSpecF>(QStringList{QStringLiteral("zorvane")});
    window_->DXTimer.SetEnabled(false);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(display().CanDraw()) << "the display did not come up";
    width_ = display().SurfaceWidth();
    height_ = display().SurfaceHeight();
  }
  void TearDown() override {
    window_.reset();
    SetWaveInSource(nullptr);
  }

  TSpecF& window() { return *window_; }
  TNahledF& view() { return *window_->NahledF; }
  TStav3DF& states() { return *window_->Stav3DF; }
  TDXDraw& display() { return *window_->DXDraw; }
  D3DDevice& device() { return *window_->DXDraw->Device(); }

  // One frame of the main window's frame handler, grabbed.
  QImage Frame() {
    window_->DXTimerTimer(1);
    return display().grabFramebuffer();
  }

  int width_ = 0, height_ = 0;

 private:
  std::shared_ptr<WaveInScript> script_ = std::make_shared<WaveInScript>();
  std::unique_ptr<TSpecF> window_;
};

}  // namespace zorvane

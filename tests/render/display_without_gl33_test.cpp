// SPDX-License-Identifier: GPL-3.0-or-later
// A display on a context below OpenGL 3.3 (Mesa told to offer 3.0). Its own
// program, so that the override is in place before the process first
// touches GL.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <string>

#include "app/Spec_f.h"
#include "platform/display/DXDraw.h"
#include "platform/wavein/ScriptedWaveIn.h"

namespace zorvane {
namespace {

// The display reports why and stays unable to draw.
TEST(DisplayWithoutGL33, ReportsTheFailureAndDrawsNothing) {
  qputenv("MESA_GL_VERSION_OVERRIDE", "3.0");
  qputenv("MESA_GLSL_VERSION_OVERRIDE", "130");
  TDXDraw display;
  std::string failure;
  bool surface = false;
  QObject::connect(&display, &TDXDraw::initializeFailed,
                   [&](const QString& why) { failure = why.toStdString(); });
  QObject::connect(&display, &TDXDraw::surfaceInitialized, [&] { surface = true; });
  display.resize(200, 150);
  display.Initialize();
  display.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
  for (int i = 0; i < 50 && failure.empty(); ++i)
    QTest::qWait(10);
  EXPECT_NE(failure, "");
  EXPECT_FALSE(surface);
  EXPECT_FALSE(display.CanDraw());
  EXPECT_EQ(display.Device(), nullptr);
}

// The main window on such a context: the standard error box says why, no
// capture starts, and the window goes on without frames.
TEST(MainWindowWithoutGL33, ShowsTheErrorBoxAndRunsOnWithoutFrames) {
  qputenv("MESA_GL_VERSION_OVERRIDE", "3.0");
  qputenv("MESA_GLSL_VERSION_OVERRIDE", "130");
  QString boxText;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&boxText] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text();
      box->accept();
    }
  });
  closer.start(20);
  auto script = std::make_shared<WaveInScript>();
  SetWaveInSource(script->Factory());
  TSpecF window(QStringList{QStringLiteral("zorvane")});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 100 && boxText.isEmpty(); ++i)
    QTest::qWait(20);
  EXPECT_TRUE(boxText.contains(QStringLiteral("OpenGL 3.3"))) << boxText.toStdString();
  window.FrameDrawn = false;
  window.DXTimerTimer(1);
  EXPECT_FALSE(window.FrameDrawn);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.Recorder, nullptr);
  EXPECT_EQ(script->Calls(WaveInScript::Op::Open), 0);
  SetWaveInSource(nullptr);
}

}  // namespace
}  // namespace zorvane

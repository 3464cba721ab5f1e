// A display on a context below OpenGL 3.3 (Mesa told to offer 3.0). Its own
// program, so that the override is in place before the process first
// touches GL.

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "platform/display/DXDraw.h"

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

}  // namespace
}  // namespace zorvane

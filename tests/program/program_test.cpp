// The built program as a user starts it, on this test's virtual X server,
// with a private PulseAudio daemon playing a tone: its window appears and
// draws the tone's columns; "autor" brings the credits box first; Escape and
// SIGTERM end it with exit status 0; a sound server that dies leaves it
// running with an error box.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <functional>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"

namespace zorvane {
namespace {

using test::PulseDaemon;
using test::X11Windows;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QThread::msleep(20);
  }
  return true;
}

// Loud columns are red; quiet ones blue.
int RedPixels(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      red += qRed(p) > 150 && qRed(p) > qBlue(p) + 60 ? 1 : 0;
    }
  return red;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ASSERT_TRUE(x11.Connected());
  }
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }

  void Start(const QStringList& arguments = {}) {
    // Standard output passes through; standard error is kept for the check.
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  // The main window, once it is on the screen.
  xcb_window_t MainWindow() {
    std::optional<xcb_window_t> found;
    EXPECT_TRUE(WaitFor([&] { return (found = x11.Find(QStringLiteral("Zorvane"))).has_value(); }));
    return found.value_or(0);
  }
  void ExpectCleanExit() {
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
  }

  PulseDaemon daemon;
  X11Windows x11;
  QProcess program;
};

TEST_F(ProgramTest, DrawsTheTonesColumnsAndEscapeEndsItWithStatusZero) {
  Start();
  const xcb_window_t window = MainWindow();
  ASSERT_NE(window, 0u);
  const QRect place = x11.Geometry(window);
  EXPECT_EQ(place.size(), QSize(640, 480));
  EXPECT_GE(place.x(), 50);
  EXPECT_GE(place.y(), 50);

  QScreen* screen = QGuiApplication::primaryScreen();
  const int quiet = RedPixels(screen->grabWindow(0).toImage().copy(place));
  // 150 Hz: FFT bin 14, a band of the 24 x 24 grid; loud and steady.
  daemon.Play(test::Sine(150.0, 20000.0, 8.0));
  int loud = 0;
  EXPECT_TRUE(WaitFor([&] {
    loud = RedPixels(screen->grabWindow(0).toImage().copy(place));
    return loud > quiet + 300;
  })) << "red pixels: "
      << quiet << " quiet, " << loud << " with the tone";
  EXPECT_EQ(program.state(), QProcess::Running);

  x11.TypeKey(window, X11Windows::kEscape);
  ExpectCleanExit();
}

TEST_F(ProgramTest, AutorShowsTheCreditsBoxBeforeTheMainWindow) {
  Start({QStringLiteral("autor")});
  std::optional<xcb_window_t> box;
  ASSERT_TRUE(WaitFor([&] { return (box = x11.Find(QStringLiteral("Information"))).has_value(); }));
  EXPECT_FALSE(x11.Find(QStringLiteral("Zorvane")).has_value());
  x11.TypeKey(*box, X11Windows::kReturn);
  ASSERT_NE(MainWindow(), 0u);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, SigtermEndsItCleanly) {
  Start();
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(500);  // capture running
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(ProgramTest, AKilledSoundServerLeavesItRunningWithAnErrorBox) {
  Start();
  ASSERT_NE(MainWindow(), 0u);
  QThread::msleep(500);
  daemon.Kill();
  EXPECT_TRUE(WaitFor([&] { return x11.Find(QStringLiteral("Error")).has_value(); }));
  QThread::msleep(300);
  EXPECT_EQ(program.state(), QProcess::Running);
  EXPECT_TRUE(x11.Find(QStringLiteral("Zorvane")).has_value());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

}  // namespace
}  // namespace zorvane

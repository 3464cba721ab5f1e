// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on Wayland, in a private weston compositor beside a
// private PulseAudio daemon, with no X display in its environment. The
// client's own protocol trace (WAYLAND_DEBUG=1, on standard error) shows
// what it asked of the compositor. Under weston's headless backend it opens
// its window with the title "Zorvane" and the app id of its desktop entry,
// and draws. The headless backend has no input devices, so keys and the
// mouse go through weston's X11 backend on this test's virtual X server
// (xdotool): the right click opens the popup menu and Escape closes only the
// menu, Alt+Enter goes full screen and Escape comes back, and Escape then
// ends the program with status 0; the wheel over the scene moves it away,
// and a file dragged from another program's window (GTK's, over the
// data-device protocol) and dropped on the scene plays.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "tests/program/DragSource.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/WaitFor.h"

namespace zorvane {
namespace {

constexpr int kTimeoutMs = 15000;

// Real input through the X server weston's X11 backend reads.
void Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  ASSERT_TRUE(tool.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

class WaylandTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(runtime.isValid());
    // The compositor's socket lives in a folder only its user may enter.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    if (weston.state() != QProcess::NotRunning) {
      weston.kill();
      weston.waitForFinished(5000);
    }
  }

  // Starts weston with `backend`: no panel, a plain background.
  void StartWeston(const QString& backend) {
    const QString config = runtime.filePath(QStringLiteral("weston.ini"));
    QFile ini(config);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[shell]\npanel-position=none\nbackground-color=0xff%1\n")
                  .arg(kBackground, 6, 16, QLatin1Char('0'))
                  .toLatin1());
    ini.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    weston.setProcessEnvironment(environment);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=") + backend, QStringLiteral("--socket=") + kSocket,
                  QStringLiteral("--width=%1").arg(kOutputWidth),
                  QStringLiteral("--height=%1").arg(kOutputHeight), QStringLiteral("--idle-time=0"),
                  QStringLiteral("--config=") + config});
    ASSERT_TRUE(weston.waitForStarted(5000));
    const QString socket = runtime.filePath(kSocket);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); })) << weston.readAll().toStdString();
  }

  // The program as a Wayland session starts it: no X display named.
  void Start(const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    ProgramFixture::Start(arguments);
  }

  bool WaitFor(const std::function<bool()>& done) { return test::WaitFor(done, kTimeoutMs); }
  // Waits until the program's trace, from `from` on, matches `pattern`;
  // where the match ends, or -1.
  qsizetype WaitForTrace(const QString& pattern, qsizetype from = 0) {
    const QRegularExpression expression(pattern);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTimeoutMs) {
      trace += QString::fromUtf8(program.readAllStandardError());
      const QRegularExpressionMatch match = expression.match(trace, from);
      if (match.hasMatch())
        return match.capturedEnd();
      if (program.state() == QProcess::NotRunning)
        break;
      program.waitForReadyRead(50);
    }
    ADD_FAILURE() << "the trace does not show " << pattern.toStdString() << "; its last events:\n"
                  << Events().toStdString();
    return -1;
  }
  // The trace's keyboard, window and popup events, the last 40: what a
  // failure needs to be understood.
  QString Events() const {
    static const QRegularExpression event(QStringLiteral(
        R"(wl_(keyboard|pointer)@\d+\.(enter|leave|key|button|motion)|xdg_toplevel|xdg_popup)"));
    QStringList lines = trace.split(QLatin1Char('\n')).filter(event);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n'));
  }
  // Waits until the window holds the keyboard: the compositor's last
  // keyboard enter comes after its last leave (it moves the focus when a
  // popup or a full-screen switch comes and goes).
  bool WaitForKeyboard() {
    static const QRegularExpression enter(QStringLiteral(R"(wl_keyboard@\d+\.enter\()"));
    static const QRegularExpression leave(QStringLiteral(R"(wl_keyboard@\d+\.leave\()"));
    const bool held = WaitFor([&] {
      Running();
      return trace.lastIndexOf(enter) > trace.lastIndexOf(leave);
    });
    EXPECT_TRUE(held) << "the window never got the keyboard back:\n" << Events().toStdString();
    return held;
  }
  // Types `keys` (xdotool's names) once the window holds the keyboard.
  void Type(const QString& keys) {
    if (WaitForKeyboard())
      Xdotool({QStringLiteral("key"), keys});
  }
  // Reads what the program has written so far. Without an event loop only
  // QProcess's wait calls read the pipe, and a program whose trace is not
  // read blocks once the pipe is full.
  // Where the program's windows are on weston's output: the bounding box of
  // everything that is not the background colour.
  static QRect PlaceOnOutput() {
    const QImage output = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
        0, 0, kOutputWidth, kOutputHeight);
    QRect found;
    for (int y = 0; y < output.height(); ++y)
      for (int x = 0; x < output.width(); ++x)
        if ((output.pixel(x, y) & 0xFFFFFF) != kBackground)
          found |= QRect(x, y, 1, 1);
    return found;
  }
  bool Running() {
    if (program.state() == QProcess::Running)
      program.waitForReadyRead(10);
    trace += QString::fromUtf8(program.readAllStandardError());
    return program.state() == QProcess::Running;
  }
  // The fixture's clean exit, its standard error read into the trace,
  // which a failure shows.
  void ExpectCleanExit() {
    const bool finished = program.waitForFinished(kTimeoutMs);
    trace += QString::fromUtf8(program.readAllStandardError());
    ASSERT_TRUE(finished) << Events().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << OwnLines().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
  }
  // What the program itself wrote among the protocol trace (a sanitizer's
  // report, say), the last 60 lines.
  QString OwnLines() const {
    static const QRegularExpression protocol(QStringLiteral(R"(^\[\s*\d+\.\d+\])"));
    QStringList lines;
    for (const QString& line : trace.split(QLatin1Char('\n')))
      if (!protocol.match(line).hasMatch())
        lines << line;
    return lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join(QLatin1Char('\n'));
  }

  // The environment of a Wayland client of this test's compositor.
  QProcessEnvironment WaylandClient() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    return environment;
  }
  // Waits for the program's window on the output, with the pointer off the
  // output first (weston draws its cursor there); its place there.
  QRect WaitForWindowOnOutput() {
    Xdotool({QStringLiteral("mousemove"), QString::number(kOutputWidth + 40),
             QString::number(kOutputHeight + 30)});
    QRect window;
    const bool found = WaitFor([&] {
      Running();
      window = PlaceOnOutput();
      // Until the shell has drawn its background, all of the output counts.
      return window.width() >= 640 && window.height() >= 480 && window.width() < kOutputWidth &&
             window.height() < kOutputHeight;
    });
    EXPECT_TRUE(found) << "window on the output: " << window.x() << ", " << window.y() << ", "
                       << window.width() << " x " << window.height();
    return found ? window : QRect();
  }
  // The pixels of `place` on the output that `is` picks.
  static int Count(const QRect& place, const std::function<bool(QRgb)>& is) {
    const QImage output = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int count = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x)
        if (output.valid(x, y) && is(output.pixel(x, y)))
          ++count;
    return count;
  }

  static inline const QString kSocket = QStringLiteral("zorvane-test");
  // The output fills most of the virtual X server's 1024 x 768 screen.
  static constexpr int kOutputWidth = 960;
  static constexpr int kOutputHeight = 720;
  static constexpr QRgb kBackground = 0x306090;
  QTemporaryDir runtime;
  QProcess weston;
  QString trace;  // standard error: the protocol trace and the program's own lines
};

TEST_F(WaylandTest, UnderWestonHeadlessItOpensItsWindowWithItsAppIdAndDraws) {
  StartWeston(QStringLiteral("headless-backend.so"));
  Start();
  // The desktop entry's name, so the desktop shows the entry's icon and name.
  const qsizetype toplevel =
      WaitForTrace(QStringLiteral(R"(xdg_toplevel@\d+\.set_title\("Zorvane"\))"));
  ASSERT_GE(toplevel, 0);
  EXPECT_GE(WaitForTrace(QStringLiteral(R"(set_app_id\("org\.zorvane\.Zorvane"\))"), toplevel), 0);
  // Drawn: frames committed after the compositor configured the window.
  const qsizetype configured = WaitForTrace(QStringLiteral(R"(-> xdg_surface@\d+\.ack_configure)"));
  ASSERT_GE(configured, 0);
  qsizetype at = configured;
  for (int frame = 0; frame < 10 && at >= 0; ++frame)
    at = WaitForTrace(QStringLiteral(R"(-> wl_surface@\d+\.commit\(\))"), at);
  EXPECT_GE(at, 0) << "fewer than 10 frames";
  EXPECT_TRUE(Running());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

TEST_F(WaylandTest, KeysThePopupMenuFullScreenAndEscapeOnWayland) {
  StartWeston(QStringLiteral("x11-backend.so"));
  Start();
  ASSERT_GE(WaitForTrace(QStringLiteral(R"(set_app_id\("org\.zorvane\.Zorvane"\))")), 0);
  // Keys reach the window once the compositor has given it the keyboard.
  qsizetype at = WaitForTrace(QStringLiteral(R"(wl_keyboard@\d+\.enter\()"));
  ASSERT_GE(at, 0);

  // The right click on the display opens the popup menu; Escape closes the
  // menu only. The compositor places the window where it likes: it is found
  // on weston's output (the X window showing it) by the background around it.
  const QRect window = WaitForWindowOnOutput();
  ASSERT_TRUE(window.isValid());
  int step = 0;
  ASSERT_TRUE(WaitFor([&] {
    // Over the display, below the title bar the toolkit draws.
    const QPoint target = window.center() + QPoint(step % 2, 20);
    Xdotool(
        {QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())});
    ++step;
    Running();
    return trace.indexOf(QRegularExpression(QStringLiteral(R"(wl_pointer@\d+\.motion\()")), at) >=
           0;
  })) << Events().toStdString();
  Xdotool({QStringLiteral("click"), QStringLiteral("3")});
  at = WaitForTrace(QStringLiteral(R"(get_popup\(new id xdg_popup@(\d+))"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(300);
  Type(QStringLiteral("Escape"));
  at = WaitForTrace(QStringLiteral(R"(-> xdg_popup@\d+\.destroy\(\))"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  EXPECT_TRUE(Running()) << "Escape on the menu closed the window";
  EXPECT_EQ(
      trace.indexOf(QRegularExpression(QStringLiteral(R"(-> xdg_toplevel@\d+\.destroy)")), at), -1);

  // Alt+Enter: full screen; Escape: back in the window.
  Type(QStringLiteral("alt+Return"));
  at = WaitForTrace(QStringLiteral(R"(-> xdg_toplevel@\d+\.set_fullscreen\()"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  Type(QStringLiteral("Escape"));
  at = WaitForTrace(QStringLiteral(R"(-> xdg_toplevel@\d+\.unset_fullscreen\()"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  EXPECT_TRUE(Running());

  // Escape in the window ends the program.
  Type(QStringLiteral("Escape"));
  ExpectCleanExit();
}

// The wheel and a drop over the scene, through weston's own input: the
// wheel away from the user moves the scene away (the grid covers fewer
// pixels), and a tone file dragged from a GTK window plays (the grid turns
// red).
TEST_F(WaylandTest, TheWheelAndADropOverTheSceneOnWayland) {
  QTemporaryDir files;
  test::ToneFile tone;
  tone.seconds = 20.0;
  tone.hz = 150.0;
  tone.amplitude = 0.6;
  const QString wav = files.filePath(QStringLiteral("tone.wav"));
  ASSERT_EQ(test::WriteToneFile(wav.toStdString(), tone), "");
  StartWeston(QStringLiteral("x11-backend.so"));
  Start();
  ASSERT_GE(WaitForTrace(QStringLiteral(R"(set_app_id\("org\.zorvane\.Zorvane"\))")), 0);
  const QRect window = WaitForWindowOnOutput();
  ASSERT_TRUE(window.isValid());

  test::DragSource source({QUrl::fromLocalFile(wav).toString()}, WaylandClient());
  auto pause = [&](int ms) {
    Running();  // the program's trace must not fill its pipe
    QThread::msleep(static_cast<unsigned long>(ms));
  };
  ASSERT_TRUE(source.WaitForLine(QStringLiteral("ready"), pause)) << source.Output().toStdString();
  auto isSource = [](QRgb c) {
    return std::abs(qRed(c) - qRed(test::DragSource::kColour)) < 8 &&
           std::abs(qGreen(c) - qGreen(test::DragSource::kColour)) < 8 &&
           std::abs(qBlue(c) - qBlue(test::DragSource::kColour)) < 8;
  };
  QRect from;
  ASSERT_TRUE(WaitFor([&] {
    Running();
    const QImage output = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    from = QRect();
    for (int y = 0; y < kOutputHeight; ++y)
      for (int x = 0; x < kOutputWidth; ++x)
        if (isSource(output.pixel(x, y)))
          from |= QRect(x, y, 1, 1);
    return from.width() >= test::DragSource::kWidth - 4 &&
           from.height() >= test::DragSource::kHeight - 4;
  })) << "the drag source's window is not on the output";
  // A point of the scene clear of the drag source's window, and the scene's
  // pixels there (below the title bar the toolkit draws).
  const QRect scene = window.adjusted(4, 40, -4, -4);
  QPoint target;
  for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.75, 0.3), QPointF(0.25, 0.3),
                           QPointF(0.75, 0.75), QPointF(0.25, 0.75)}) {
    const QPoint candidate(scene.left() + static_cast<int>(at.x() * scene.width()),
                           scene.top() + static_cast<int>(at.y() * scene.height()));
    if (!from.adjusted(-30, -30, 30, 30).contains(candidate)) {
      target = candidate;
      break;
    }
  }
  ASSERT_FALSE(target.isNull()) << "the drag source's window covers the scene";
  auto grid = [&](bool red) {
    return Count(scene,
                 [&](QRgb c) {
                   const int strong = red ? qRed(c) : qBlue(c), weak = red ? qBlue(c) : qRed(c);
                   return strong > 150 && weak < 80 && qGreen(c) < 80;
                 }) -
           (red ? 0 : Count(from, [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 80; }));
  };

  // Three notches away from the user: the grid shrinks on the screen.
  Xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())});
  ASSERT_GE(WaitForTrace(QStringLiteral(R"(wl_pointer@\d+\.(enter|motion)\()")), 0);
  pause(300);
  const int near = grid(false);
  ASSERT_GT(near, 500) << "no grid on the screen";
  for (int notch = 0; notch < 3; ++notch)
    Xdotool({QStringLiteral("click"), QStringLiteral("4")});
  int far = near;
  EXPECT_TRUE(WaitFor([&] {
    Running();
    far = grid(false);
    return far < near * 9 / 10;
  })) << "grid pixels before the wheel "
      << near << ", after " << far;

  // The file dragged from the GTK window onto the scene: the source hands
  // it over, and the tone's red columns rise.
  ASSERT_TRUE(test::DragWithPointer(from.center(), target, pause));
  EXPECT_TRUE(source.WaitForLine(QStringLiteral("drag-end"), pause))
      << source.Output().toStdString();
  EXPECT_TRUE(source.Said(QStringLiteral("data-get"))) << source.Output().toStdString();
  EXPECT_FALSE(source.Said(QStringLiteral("drag-failed"))) << source.Output().toStdString();
  int red = 0;
  EXPECT_TRUE(WaitFor([&] {
    Running();
    return (red = grid(true)) > 300;
  })) << "red pixels "
      << red;

  EXPECT_TRUE(Running());
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ExpectCleanExit();
}

}  // namespace
}  // namespace zorvane

// The built program on Wayland, in a private weston compositor beside a
// private PulseAudio daemon, with no X display in its environment. The
// client's own protocol trace (WAYLAND_DEBUG=1, on standard error) shows
// what it asked of the compositor. Under weston's headless backend it opens
// its window with the title "Zorvane" and the app id of its desktop entry,
// and draws. The headless backend has no input devices, so keys and the
// mouse go through weston's X11 backend on this test's virtual X server
// (xdotool): the right click opens the popup menu and Escape closes only the
// menu, Alt+Enter goes full screen and Escape comes back, and Escape then
// ends the program with status 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "tests/capture/PulseDaemon.h"

namespace zorvane {
namespace {

using test::PulseDaemon;

constexpr int kTimeoutMs = 15000;

// Real input through the X server weston's X11 backend reads.
void Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  ASSERT_TRUE(tool.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ASSERT_TRUE(runtime.isValid());
    // The compositor's socket lives in a folder only its user may enter.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
  }
  void TearDown() override {
    for (QProcess* p : {&program, &weston})
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
  }

  // Starts weston with `backend` (its output 640 x 480, no panel, so the
  // 640 x 480 window sits at the output's top left).
  void StartWeston(const QString& backend) {
    const QString config = runtime.filePath(QStringLiteral("weston.ini"));
    QFile ini(config);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[shell]\npanel-position=none\nbackground-color=0xff306090\n");
    ini.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    weston.setProcessEnvironment(environment);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=") + backend, QStringLiteral("--socket=") + kSocket,
                  QStringLiteral("--width=640"), QStringLiteral("--height=480"),
                  QStringLiteral("--idle-time=0"), QStringLiteral("--config=") + config});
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
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }

  bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > kTimeoutMs)
        return false;
      QThread::msleep(20);
    }
    return true;
  }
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
    ADD_FAILURE() << "the trace does not show " << pattern.toStdString();
    return -1;
  }
  bool Running() {
    trace += QString::fromUtf8(program.readAllStandardError());
    return program.state() == QProcess::Running;
  }
  void ExpectCleanExit() {
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  static inline const QString kSocket = QStringLiteral("zorvane-test");
  PulseDaemon daemon;
  QTemporaryDir runtime;
  QProcess weston;
  QProcess program;
  QString trace;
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

  // The right click opens the popup menu; Escape closes the menu only.
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("320"), QStringLiteral("260")});
  Xdotool({QStringLiteral("click"), QStringLiteral("3")});
  at = WaitForTrace(QStringLiteral(R"(get_popup\(new id xdg_popup@(\d+))"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(300);
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  at = WaitForTrace(QStringLiteral(R"(-> xdg_popup@\d+\.destroy\(\))"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  EXPECT_TRUE(Running()) << "Escape on the menu closed the window";
  EXPECT_EQ(
      trace.indexOf(QRegularExpression(QStringLiteral(R"(-> xdg_toplevel@\d+\.destroy)")), at), -1);

  // Alt+Enter: full screen; Escape: back in the window.
  Xdotool({QStringLiteral("key"), QStringLiteral("alt+Return")});
  at = WaitForTrace(QStringLiteral(R"(-> xdg_toplevel@\d+\.set_fullscreen\()"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  at = WaitForTrace(QStringLiteral(R"(-> xdg_toplevel@\d+\.unset_fullscreen\()"), at);
  ASSERT_GE(at, 0);
  QThread::msleep(500);
  EXPECT_TRUE(Running());

  // Escape in the window ends the program.
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ExpectCleanExit();
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The built program under a real window manager (openbox on its own virtual
// X server, tests/program/run-under-openbox) beside a private PulseAudio
// daemon, driven through the X server's input as a user would (xdotool):
// the tool windows stay above the main window only, go behind another
// program's window when that is raised and follow the main window when it
// is minimised; the save dialog comes above them; a message box is the main
// window's modal dialog, centred over it; and every window carries the
// program's class, which the desktop entry names, and its own icon.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>

#include "tests/capture/PulseDaemon.h"
#include "tests/program/X11Windows.h"
#include "tests/support/WaitFor.h"

namespace zorvane {
namespace {

using test::WaitFor;

using test::PulseDaemon;
using test::X11Windows;

// Real input through the X server (XTEST), as the user's keyboard and mouse.
void Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  ASSERT_TRUE(tool.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
}

QString Id(xcb_window_t window) {
  return QString::number(window);
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();
    ASSERT_TRUE(x11.Connected());
    ASSERT_TRUE(x11.WindowManagerRunning());
  }
  void TearDown() override {
    for (QProcess* p : {&program, &other})
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
  }

  void Start(const QStringList& arguments = {}) {
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  void End() {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
  xcb_window_t WaitForWindow(const QString& title) {
    std::optional<xcb_window_t> found;
    EXPECT_TRUE(WaitFor([&] { return (found = x11.Find(title)).has_value(); }))
        << title.toStdString();
    return found.value_or(0);
  }
  // The main window: the window titled "Zorvane" that is nobody's dialog.
  xcb_window_t MainWindow() {
    xcb_window_t main = 0;
    EXPECT_TRUE(WaitFor([&] {
      for (xcb_window_t w : x11.FindAll(QStringLiteral("Zorvane")))
        if (x11.TransientFor(w) == 0)
          main = w;
      return main != 0;
    }));
    return main;
  }
  // Opens the main window's popup menu with a right click and picks an item
  // with the keyboard: Down n times from the top, or Up n times from the
  // bottom when `n` is negative.
  void PickFromMenu(xcb_window_t main, int n) {
    const QRect place = x11.Geometry(main);
    Xdotool({QStringLiteral("mousemove"), QString::number(place.center().x()),
             QString::number(place.center().y())});
    Xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QThread::msleep(500);  // the menu is up
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")};
    for (int i = 0; i < std::abs(n); ++i)
      keys << (n > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
    keys << QStringLiteral("Return");
    Xdotool(keys);
  }
  // The view window, shown from the menu.
  xcb_window_t OpenViewWindow(xcb_window_t main) {
    PickFromMenu(main, 1);
    return WaitForWindow(QStringLiteral("Pohled"));
  }
  bool Above(xcb_window_t upper, xcb_window_t lower) {
    const int u = x11.StackingIndex(upper);
    const int l = x11.StackingIndex(lower);
    return u >= 0 && l >= 0 && u > l;
  }

  PulseDaemon daemon;
  X11Windows x11;
  QProcess program;
  QProcess other;  // another program's window
};

TEST_F(DesktopTest, ToolWindowsStayAboveTheirMainWindowOnlyAndFollowItWhenMinimised) {
  Start();
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  const xcb_window_t view = OpenViewWindow(main);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(x11.TransientFor(view), main);
  EXPECT_TRUE(x11.AtomNames(view, "_NET_WM_WINDOW_TYPE")
                  .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
  EXPECT_FALSE(
      x11.AtomNames(view, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
  EXPECT_TRUE(WaitFor([&] { return Above(view, main); }));

  // Another program's window, raised over ours: the tool window goes behind
  // it with its main window.
  other.start(QStringLiteral("xmessage"),
              {QStringLiteral("-geometry"), QStringLiteral("400x300+30+30"),
               QStringLiteral("Another program")});
  ASSERT_TRUE(other.waitForStarted(5000));
  // xmessage names its window only in the old WM_NAME: found by its class.
  xcb_window_t message = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (xcb_window_t w : x11.Stacking())
      if (x11.Bytes(w, "WM_CLASS").startsWith(QByteArray("xmessage\0", 9)) && x11.Viewable(w))
        message = w;
    return message != 0;
  }));
  Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id(message)});
  EXPECT_TRUE(WaitFor([&] { return Above(message, view) && Above(view, main); }))
      << "main " << x11.StackingIndex(main) << ", tool " << x11.StackingIndex(view) << ", other "
      << x11.StackingIndex(message);

  // The main window raised again: its tool window comes back above it.
  Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id(main)});
  EXPECT_TRUE(WaitFor([&] { return Above(view, main) && Above(main, message); }))
      << "main " << x11.StackingIndex(main) << ", tool " << x11.StackingIndex(view) << ", other "
      << x11.StackingIndex(message);

  // Minimised, the main window takes its tool window along; restored, both
  // come back.
  Xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), Id(main)});
  EXPECT_TRUE(WaitFor([&] { return !x11.Viewable(view); }));
  Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id(main)});
  EXPECT_TRUE(WaitFor([&] { return x11.Viewable(main) && x11.Viewable(view); }));
  EXPECT_TRUE(WaitFor([&] { return Above(view, main); }));
  End();
}

TEST_F(DesktopTest, TheSaveDialogComesAboveTheToolWindows) {
  Start();
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  const xcb_window_t view = OpenViewWindow(main);
  ASSERT_NE(view, 0u);
  PickFromMenu(main, -2);  // "Uložit obrázek…", above "Ztlumit", the last item
  const xcb_window_t dialog = WaitForWindow(QStringLiteral("Uložit obrázek"));
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(x11.TransientFor(dialog), main);
  EXPECT_TRUE(WaitFor([&] { return Above(dialog, view) && Above(view, main); }))
      << "main " << x11.StackingIndex(main) << ", tool " << x11.StackingIndex(view) << ", dialog "
      << x11.StackingIndex(dialog);
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitFor([&] { return !x11.Find(QStringLiteral("Uložit obrázek")).has_value(); }));
  End();
}

TEST_F(DesktopTest, AMessageBoxIsTheMainWindowsModalDialogCentredOverIt) {
  // A missing file brings the open-failure box while the window starts.
  QTemporaryDir folder;
  Start({QStringLiteral("--input"), folder.filePath(QStringLiteral("missing.wav"))});
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  xcb_window_t box = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (xcb_window_t w : x11.FindAll(QStringLiteral("Zorvane")))
      if (x11.TransientFor(w) == main)
        box = w;
    return box != 0;
  }));
  EXPECT_TRUE(x11.AtomNames(box, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_MODAL")));
  EXPECT_TRUE(x11.AtomNames(box, "_NET_WM_WINDOW_TYPE")
                  .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")));
  // Motif hints (flags, functions, decorations, ...): the box asks for
  // neither minimise nor maximise, as a function or a button.
  const std::vector<uint32_t> hints = x11.Items(box, "_MOTIF_WM_HINTS");
  ASSERT_GE(hints.size(), 3u);
  constexpr uint32_t kFunctions = 1, kDecorations = 2, kMinimize = 8, kMaximize = 16;
  constexpr uint32_t kMinimizeButton = 32, kMaximizeButton = 64;
  EXPECT_TRUE((hints[0] & kFunctions) && !(hints[1] & (kMinimize | kMaximize | 1u)));
  EXPECT_TRUE((hints[0] & kDecorations) && !(hints[2] & (kMinimizeButton | kMaximizeButton | 1u)));
  EXPECT_FALSE(x11.AtomNames(box, "_NET_WM_ALLOWED_ACTIONS")
                   .contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")));
  // Centred over the main window, frames included, and above it.
  const QPoint offset = x11.FrameGeometry(box).center() - x11.FrameGeometry(main).center();
  EXPECT_LE(offset.manhattanLength(), 3) << offset.x() << ", " << offset.y();
  EXPECT_TRUE(Above(box, main));

  Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id(box)});
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return x11.FindAll(QStringLiteral("Zorvane")).size() == 1; }));
  End();
}

// The first icon of `width` x `width` in a _NET_WM_ICON property (width,
// height, then ARGB pixels, icon after icon), over black.
QImage IconOfSize(const std::vector<uint32_t>& property, int width) {
  for (size_t at = 0; at + 2 <= property.size();) {
    const auto w = static_cast<int>(property[at]);
    const auto h = static_cast<int>(property[at + 1]);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (at + 2 + pixels > property.size())
      break;
    if (w == width && h == width) {
      QImage image(w, h, QImage::Format_ARGB32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          image.setPixel(x, y, property[at + 2 + static_cast<size_t>(y * w + x)]);
      QImage flat(w, h, QImage::Format_RGB32);
      flat.fill(Qt::black);
      QPainter(&flat).drawImage(0, 0, image);
      return flat;
    }
    at += 2 + pixels;
  }
  return {};
}

TEST_F(DesktopTest, TheWindowsCarryTheProgramsClassAndItsOwnIcon) {
  Start();
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  const xcb_window_t view = OpenViewWindow(main);
  ASSERT_NE(view, 0u);
  // Instance and class; the desktop entry's StartupWMClass names the class,
  // so docks match the window to the entry.
  const QByteArray wmClass("zorvane\0Zorvane\0", 16);
  EXPECT_EQ(x11.Bytes(main, "WM_CLASS"), wmClass);
  EXPECT_EQ(x11.Bytes(view, "WM_CLASS"), wmClass);
  QFile entry(QStringLiteral(ZORVANE_DESKTOP_ENTRY));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().split('\n').contains("StartupWMClass=Zorvane"));

  // The icon is the program's own: the picture the installed SVG gives at
  // the same size.
  QTemporaryDir folder;
  const QString png = folder.filePath(QStringLiteral("icon.png"));
  QProcess render;
  render.start(QStringLiteral("rsvg-convert"),
               {QStringLiteral("-w"), QStringLiteral("64"), QStringLiteral("-h"),
                QStringLiteral("64"), QStringLiteral("-o"), png, QStringLiteral(ZORVANE_ICON_SVG)});
  ASSERT_TRUE(render.waitForFinished(10000));
  QImage drawn(png);
  ASSERT_FALSE(drawn.isNull());
  QImage expected(drawn.size(), QImage::Format_RGB32);
  expected.fill(Qt::black);
  QPainter(&expected).drawImage(0, 0, drawn);

  for (xcb_window_t window : {main, view}) {
    const QImage icon = IconOfSize(x11.Items(window, "_NET_WM_ICON"), 64);
    ASSERT_FALSE(icon.isNull()) << "no 64 x 64 icon";
    double difference = 0;
    int lit = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const QRgb a = icon.pixel(x, y), b = expected.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                      std::abs(qBlue(a) - qBlue(b));
        lit += (a & 0xFFFFFF) != 0 ? 1 : 0;
      }
    EXPECT_GT(lit, 64 * 64 / 4) << "an empty icon";
    EXPECT_LT(difference / (64 * 64 * 3), 6.0) << "not the program's icon";
  }
  End();
}

}  // namespace
}  // namespace zorvane

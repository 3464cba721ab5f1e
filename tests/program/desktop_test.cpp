// SPDX-License-Identifier: GPL-3.0-or-later
// The built program under a real window manager (openbox on its own virtual
// X server, tests/program/run-under-openbox) beside a private PulseAudio
// daemon, driven through the X server's input as a user would (xdotool):
// the tool windows stay above the main window only, go behind another
// program's window when that is raised and follow the main window when it
// is minimised; the save dialog comes above them; a message box is the main
// window's modal dialog, centred over it; every window carries the
// program's class, which the desktop entry names, and its own icon; a file
// dragged from a GTK window plays; and the file manager's way of opening a
// sound file (the entry installed, the type's application found by GIO)
// starts the program playing it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdlib>
#include <functional>

#include "tests/program/DragSource.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/WaitFor.h"

namespace zorvane {
namespace {

using test::WaitFor;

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

class DesktopTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(x11.WindowManagerRunning());
  }
  void TearDown() override {
    if (other.state() != QProcess::NotRunning) {
      other.kill();
      other.waitForFinished(5000);
    }
    ProgramFixture::TearDown();
  }

  // Standard error passes through: these tests do not read it.
  void Start(const QStringList& arguments = {}) {
    ProgramFixture::Start(arguments, QProcess::ForwardedChannels);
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

  // The red pixels of `window` on the screen: a loud tone's columns.
  int RedPixels(xcb_window_t window) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect place = x11.Geometry(window);
    int count = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x)
        if (screen.valid(x, y)) {
          const QRgb c = screen.pixel(x, y);
          count += qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80 ? 1 : 0;
        }
    return count;
  }
  // A loud 150 Hz tone of 20 s, as WAV.
  static void WriteTone(const QString& path) {
    test::ToneFile tone;
    tone.seconds = 20.0;
    tone.hz = 150.0;
    tone.amplitude = 0.6;
    ASSERT_EQ(test::WriteToneFile(path.toStdString(), tone), "");
  }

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
  EndOnSigterm();
}

TEST_F(DesktopTest, TheSaveDialogComesAboveTheToolWindows) {
  Start();
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  const xcb_window_t view = OpenViewWindow(main);
  ASSERT_NE(view, 0u);
  // "Uložit obrázek…": below it only "Ztlumit", the three options and the
  // two settings items (no file plays, so "Uložit video…" is hidden).
  PickFromMenu(main, -7);
  const xcb_window_t dialog = WaitForWindow(QStringLiteral("Uložit obrázek"));
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(x11.TransientFor(dialog), main);
  EXPECT_TRUE(WaitFor([&] { return Above(dialog, view) && Above(view, main); }))
      << "main " << x11.StackingIndex(main) << ", tool " << x11.StackingIndex(view) << ", dialog "
      << x11.StackingIndex(dialog);
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(WaitFor([&] { return !x11.Find(QStringLiteral("Uložit obrázek")).has_value(); }));
  EndOnSigterm();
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
  EndOnSigterm();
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
  EndOnSigterm();
}

// Under a window manager, as on a desktop: a file dragged from a GTK window
// (the toolkit of GNOME Files) onto the scene is handed over and plays.
TEST_F(DesktopTest, AFileDraggedFromAGtkWindowPlays) {
  QTemporaryDir folder;
  const QString wav = folder.filePath(QStringLiteral("tone.wav"));
  WriteTone(wav);
  Start();
  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  const QRect place = x11.FrameGeometry(main);
  const QPoint at(place.right() + 30, place.top());
  test::DragSource source(
      {QUrl::fromLocalFile(wav).toString(), QString::number(at.x()), QString::number(at.y())},
      QProcessEnvironment::systemEnvironment());
  auto pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  ASSERT_TRUE(source.WaitForLine(QStringLiteral("ready"), pause)) << source.Output().toStdString();
  std::optional<xcb_window_t> sourceWindow;
  ASSERT_TRUE(WaitFor([&] {
    sourceWindow = x11.Find(QStringLiteral("drag source"));
    return sourceWindow.has_value();
  }));
  const QPoint from = x11.Geometry(*sourceWindow).center();
  ASSERT_FALSE(place.contains(from)) << "the drag source's window is over the main window";
  const int quiet = RedPixels(main);
  ASSERT_TRUE(test::DragWithPointer(from, x11.Geometry(main).center(), pause));
  EXPECT_TRUE(source.WaitForLine(QStringLiteral("drag-end"), pause));
  EXPECT_TRUE(source.Said(QStringLiteral("data-get"))) << source.Output().toStdString();
  EXPECT_FALSE(source.Said(QStringLiteral("drag-failed"))) << source.Output().toStdString();
  int red = 0;
  EXPECT_TRUE(WaitFor([&] { return (red = RedPixels(main)) > quiet + 300; }))
      << "red pixels before " << quiet << ", after " << red;
  EndOnSigterm();
}

// As a file manager opens a file: the desktop entry installed in a private
// XDG_DATA_HOME with its MIME cache (as the package's trigger builds it), the
// program found on PATH, the type's application chosen by GIO. "gio open"
// starts `zorvane %f` with the file (its name holds a space), which plays.
TEST_F(DesktopTest, TheDesktopEntryOpensASoundFileAsAFileManagerDoes) {
  QTemporaryDir home;
  const QDir root(home.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("data/applications")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("config")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  const QString applications = root.filePath(QStringLiteral("data/applications"));
  const QString entry = QFileInfo(QStringLiteral(ZORVANE_DESKTOP_ENTRY)).fileName();
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(ZORVANE_DESKTOP_ENTRY), QDir(applications).filePath(entry)));
  ASSERT_TRUE(
      QFile::link(QStringLiteral(ZORVANE_PROGRAM), root.filePath(QStringLiteral("bin/zorvane"))));
  const QString wav = root.filePath(QStringLiteral("my tone.wav"));
  WriteTone(wav);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")) +
                                                 QLatin1Char(':') +
                                                 environment.value(QStringLiteral("PATH")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
  auto run = [&](const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  };
  run(QStringLiteral("update-desktop-database"), {applications});
  const QString handlers =
      run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("audio/x-wav")});
  EXPECT_TRUE(handlers.contains(entry)) << handlers.toStdString();
  run(QStringLiteral("gio"), {QStringLiteral("open"), wav});

  const xcb_window_t main = MainWindow();
  ASSERT_NE(main, 0u);
  // The program gio started, to end it when done.
  const std::vector<uint32_t> pid = x11.Items(main, "_NET_WM_PID");
  ASSERT_EQ(pid.size(), 1u);
  int red = 0;
  EXPECT_TRUE(WaitFor([&] { return (red = RedPixels(main)) > 300; })) << "red pixels " << red;
  ASSERT_EQ(::kill(static_cast<pid_t>(pid[0]), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return !x11.Find(QStringLiteral("Zorvane")).has_value(); }));
}

}  // namespace
}  // namespace zorvane

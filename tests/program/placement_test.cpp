// SPDX-License-Identifier: GPL-3.0-or-later
// The built program's start-up position under a real window manager
// (openbox on this test's virtual X server, placing each new window centred
// under the pointer): the window manager chooses where the main window goes,
// and the program only raises each coordinate of its frame to at least 50.
// A window whose position the program fixed before it was shown would stay
// at 50, 50 wherever the pointer is.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/ProgramFixture.h"
#include "tests/support/WaitFor.h"

namespace zorvane {
namespace {

using test::WaitFor;

// The display as a window manager's client sees it: the managed windows,
// their frames, the pointer.
class ManagedDisplay {
 public:
  ManagedDisplay() {
    connection_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~ManagedDisplay() { xcb_disconnect(connection_); }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // A window manager has announced itself on the root window.
  bool Managed() { return !Cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }

  // The managed, viewable window titled exactly `title`.
  std::optional<xcb_window_t> Find(const char* title) {
    for (uint32_t w : Cardinals(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      auto a = Take(xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, w), nullptr));
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && Title(w) == title)
        return w;
    }
    return std::nullopt;
  }

  // The top-left corner of the window's frame on the screen, once the
  // window manager has framed it.
  std::optional<QPoint> FrameTopLeft(xcb_window_t window) {
    const std::vector<uint32_t> extents =
        Cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);  // left, right, top, bottom
    auto t = Take(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (extents.size() != 4 || !t)
      return std::nullopt;
    return QPoint(t->dst_x - static_cast<int>(extents[0]), t->dst_y - static_cast<int>(extents[2]));
  }

  QSize FrameSize(xcb_window_t window) {
    const std::vector<uint32_t> e = Cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    auto g =
        Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (e.size() != 4 || !g)
      return {};
    return {g->width + static_cast<int>(e[0] + e[1]), g->height + static_cast<int>(e[2] + e[3])};
  }

  void MovePointer(QPoint to) {
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(to.x()),
                     static_cast<int16_t>(to.y()));
    xcb_flush(connection_);
  }

 private:
  template <class T>
  static std::unique_ptr<T, decltype(&std::free)> Take(T* reply) {
    return {reply, &std::free};
  }
  xcb_atom_t Atom(const char* name) {
    auto r = Take(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  std::vector<uint32_t> Cardinals(xcb_window_t w, const char* property, xcb_atom_t type) {
    auto r = Take(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, Atom(property), type, 0, 1024), nullptr));
    if (!r || r->format != 32)
      return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return {values, values + xcb_get_property_value_length(r.get()) / 4};
  }
  std::string Title(xcb_window_t w) {
    auto r = Take(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 1024),
        nullptr));
    if (!r)
      return {};
    return {static_cast<const char*>(xcb_get_property_value(r.get())),
            static_cast<size_t>(xcb_get_property_value_length(r.get()))};
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
};

class PlacementTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(display.Connected());
    ASSERT_TRUE(home.isValid());
    // Openbox with nothing of the user's: its own home, and new windows
    // placed centred under the pointer.
    const QString rc = home.filePath(QStringLiteral("rc.xml"));
    QFile file(rc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>UnderMouse</policy><center>yes</center></placement>
</openbox_config>
)");
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      environment.insert(QString::fromLatin1(name), home.path());
    windowManager.setProcessEnvironment(environment);
    windowManager.setProcessChannelMode(QProcess::MergedChannels);
    windowManager.start(QStringLiteral("openbox"),
                        {QStringLiteral("--config-file"), rc, QStringLiteral("--sm-disable")});
    ASSERT_TRUE(windowManager.waitForStarted(5000)) << "openbox is not installed";
    ASSERT_TRUE(WaitFor([&] { return display.Managed(); }))
        << windowManager.readAll().toStdString();
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    if (windowManager.state() != QProcess::NotRunning) {
      windowManager.terminate();
      if (!windowManager.waitForFinished(5000)) {
        windowManager.kill();
        windowManager.waitForFinished(5000);
      }
    }
  }

  // Starts the program with the pointer at `pointer` and returns where the
  // main window's frame settles.
  QPoint StartWithThePointerAt(QPoint pointer) {
    display.MovePointer(pointer);
    Start({}, QProcess::ForwardedChannels);
    std::optional<QPoint> at;
    EXPECT_TRUE(WaitFor([&] {
      if (const auto window = display.Find("Zorvane")) {
        frameSize = display.FrameSize(*window);
        at = display.FrameTopLeft(*window);
      }
      return at.has_value();
    }));
    // The raise, if any, follows the first exposure: wait until it stays.
    for (int stable = 0; stable < 10 && at; QThread::msleep(50)) {
      const auto now = display.FrameTopLeft(*display.Find("Zorvane"));
      stable = now == at ? stable + 1 : 0;
      at = now;
    }
    return at.value_or(QPoint(-1, -1));
  }

  ManagedDisplay display;
  QTemporaryDir home;
  QProcess windowManager;
  QSize frameSize;
};

TEST_F(PlacementTest, TheWindowManagerPlacesTheMainWindow) {
  const QPoint pointer(600, 400);
  const QPoint at = StartWithThePointerAt(pointer);
  // Centred under the pointer, as this window manager places windows.
  const QPoint centre = at + QPoint(frameSize.width() / 2, frameSize.height() / 2);
  EXPECT_LE((centre - pointer).manhattanLength(), 4)
      << "frame at " << at.x() << ", " << at.y() << ", " << frameSize.width() << " x "
      << frameSize.height();
}

TEST_F(PlacementTest, EachCoordinateIsRaisedToAtLeast50) {
  struct Case {
    QPoint pointer;
    bool xRaised, yRaised;
  };
  // Centred under these pointers, the frame would reach past the screen's
  // left or top edge; the window manager keeps it on the screen at 0.
  for (const Case c :
       {Case{{10, 10}, true, true}, Case{{40, 500}, true, false}, Case{{600, 30}, false, true}}) {
    SCOPED_TRACE(testing::Message() << "pointer at " << c.pointer.x() << ", " << c.pointer.y());
    const QPoint at = StartWithThePointerAt(c.pointer);
    if (c.xRaised)
      EXPECT_EQ(at.x(), 50);
    else
      EXPECT_NEAR(at.x() + frameSize.width() / 2, c.pointer.x(), 2);
    if (c.yRaised)
      EXPECT_EQ(at.y(), 50);
    else
      EXPECT_NEAR(at.y() + frameSize.height() / 2, c.pointer.y(), 2);
    EndOnSigterm();
  }
}

}  // namespace
}  // namespace zorvane

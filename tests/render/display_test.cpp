// SPDX-License-Identifier: GPL-3.0-or-later
// The display component on its own: its events and their order, the
// surface, the popup menu, and a context that cannot carry the device.

#include <gtest/gtest.h>

#include <QMenu>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "platform/display/DXDraw.h"

namespace zorvane {
namespace {

class DisplayEvents : public testing::Test {
 protected:
  void SetUp() override {
    display_.resize(320, 240);
    QObject::connect(&display_, &TDXDraw::initialized, [this] { events_.push_back("initialize"); });
    QObject::connect(&display_, &TDXDraw::surfaceInitialized, [this] {
      events_.push_back("surface");
      EXPECT_NE(display_.Device(), nullptr);  // the device is there for the handler
      surfaceSizes_.emplace_back(display_.Device()->SurfaceWidth(),
                                 display_.Device()->SurfaceHeight());
    });
    QObject::connect(&display_, &TDXDraw::surfaceResized, [this] { events_.push_back("resized"); });
    QObject::connect(&display_, &TDXDraw::finalized, [this] { events_.push_back("finalize"); });
    QObject::connect(&display_, &TDXDraw::initializeFailed,
                     [this](const QString& why) { failure_ = why.toStdString(); });
  }

  std::vector<std::string> Take() { return std::exchange(events_, {}); }

  // Waits (bounded) until the display can draw again.
  bool WaitUntilUp() {
    for (int i = 0; i < 100 && !display_.CanDraw(); ++i)
      QTest::qWait(20);
    return display_.CanDraw();
  }

  TDXDraw display_;
  std::vector<std::string> events_;
  std::vector<QSize> surfaceSizes_;  // the device's surface at each "surface" event
  std::string failure_;
};

using Events = std::vector<std::string>;

TEST_F(DisplayEvents, InitialiseWaitsForTheContextThenRaisesItsEventsInOrder) {
  display_.Initialize();
  EXPECT_EQ(Take(), Events{});  // not shown yet: no context
  EXPECT_FALSE(display_.CanDraw());
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  EXPECT_EQ(Take(), (Events{"initialize", "surface"}));
  EXPECT_TRUE(display_.CanDraw());
  EXPECT_EQ(display_.SurfaceWidth(), 320);
  EXPECT_EQ(display_.SurfaceHeight(), 240);
  EXPECT_EQ(failure_, "");

  // Initialising a display that is up finalises it first.
  display_.Initialize();
  EXPECT_EQ(Take(), (Events{"finalize", "initialize", "surface"}));
  EXPECT_TRUE(display_.CanDraw());

  display_.Finalize();
  EXPECT_EQ(Take(), Events{"finalize"});
  EXPECT_FALSE(display_.CanDraw());
  EXPECT_EQ(display_.Device(), nullptr);
  display_.Finalize();  // not up: no event
  EXPECT_EQ(Take(), Events{});
}

// A resize after the initialisation is no new initialisation: the surface
// follows and only "resized" is raised.
TEST_F(DisplayEvents, AResizeAfterTheInitialisationRaisesOnlyResized) {
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  display_.Initialize();
  Take();
  display_.resize(400, 300);
  QTest::qWait(50);
  for (int i = 0; i < 50 && events_.empty(); ++i)
    QTest::qWait(20);
  QTest::qWait(100);
  EXPECT_EQ(Take(), Events{"resized"});
  EXPECT_EQ(display_.SurfaceWidth(), 400);
  EXPECT_EQ(display_.Device()->SurfaceWidth(), 400);
  EXPECT_EQ(display_.Device()->SurfaceHeight(), 300);
  EXPECT_TRUE(display_.CanDraw());
}

TEST_F(DisplayEvents, ANewContextBringsAnUpDisplayBack) {
  QWidget first, second;
  display_.setParent(&first);
  first.resize(320, 240);
  first.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
  display_.Initialize();
  ASSERT_TRUE(display_.CanDraw());
  Take();
  display_.setParent(&second);  // another window: the widget gets a new context
  second.resize(320, 240);
  display_.show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  for (int i = 0; i < 50 && !display_.CanDraw(); ++i)
    QTest::qWait(20);
  const Events events = Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "finalize");
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (Events{"initialize", "surface"}));
  EXPECT_TRUE(display_.CanDraw());
  display_.setParent(nullptr);
}

TEST_F(DisplayEvents, HiddenItCannotDraw) {
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  display_.Initialize();
  EXPECT_TRUE(display_.CanDraw());
  display_.hide();
  EXPECT_FALSE(display_.CanDraw());
}

TEST_F(DisplayEvents, FlipWaitsForThePresentation) {
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  display_.Initialize();
  bool presented = false;
  QObject::connect(&display_, &TDXDraw::presented, [&] { presented = true; });
  display_.MakeCurrent();
  display_.Flip();
  EXPECT_TRUE(display_.PresentPending());
  for (int i = 0; i < 100 && !presented; ++i)
    QTest::qWait(10);
  EXPECT_TRUE(presented);
  EXPECT_FALSE(display_.PresentPending());
}

// The switch to full screen and back is taken up by the next initialisation,
// which waits for the window's new size: one "initialize" and one "surface"
// per switch, at the screen's size and back at the window's, and nothing
// after them.
TEST_F(DisplayEvents, FullScreenIsTakenUpByTheNextInitialisationAtItsFinalSize) {
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  display_.Initialize();
  Take();
  surfaceSizes_.clear();
  const QSize screen = display_.screen()->geometry().size();
  ASSERT_NE(screen, QSize(320, 240));

  display_.SetFullScreen(true);
  EXPECT_FALSE(display_.isFullScreen());
  display_.Initialize();
  EXPECT_TRUE(display_.isFullScreen());
  EXPECT_EQ(Take(), Events{"finalize"});
  // There is no window manager here: the window covers the screen by itself
  // (as the main window's form does), some time after the switch.
  QTest::qWait(50);
  EXPECT_EQ(Take(), Events{});
  display_.setGeometry(display_.screen()->geometry());
  ASSERT_TRUE(WaitUntilUp());
  QTest::qWait(TDXDraw::kSizeWaitMs + 100);
  EXPECT_EQ(Take(), (Events{"initialize", "surface"}));
  EXPECT_EQ(surfaceSizes_, std::vector<QSize>{screen});

  display_.SetFullScreen(false);
  display_.Initialize();
  display_.resize(320, 240);
  EXPECT_FALSE(display_.isFullScreen());
  ASSERT_TRUE(WaitUntilUp());
  QTest::qWait(TDXDraw::kSizeWaitMs + 100);
  EXPECT_EQ(Take(), (Events{"finalize", "initialize", "surface"}));
  EXPECT_EQ(surfaceSizes_, (std::vector<QSize>{screen, QSize(320, 240)}));
  EXPECT_EQ(display_.Device()->SurfaceWidth(), 320);
}

// A switch whose size the window system never grants is initialised after
// the size wait, at the size the window has; a finalisation while it waits
// drops it, and nothing is initialised later.
TEST_F(DisplayEvents, AModeSwitchWaitsForItsSizeOnlySoLong) {
  for (const bool finalize : {false, true}) {
    SCOPED_TRACE(finalize ? "finalised while waiting" : "the size never comes");
    TDXDraw display;
    display.resize(320, 240);
    Events events;
    QObject::connect(&display, &TDXDraw::initialized, [&] { events.push_back("initialize"); });
    QObject::connect(&display, &TDXDraw::finalized, [&] { events.push_back("finalize"); });
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    display.Initialize();
    ASSERT_TRUE(display.CanDraw());
    events.clear();

    display.SetFullScreen(true);
    display.Initialize();  // there is no window manager to cover the screen
    if (finalize)
      display.Finalize();
    QTest::qWait(TDXDraw::kSizeWaitMs + 200);
    EXPECT_EQ(display.size(), QSize(320, 240));
    if (finalize) {
      EXPECT_EQ(events, Events{"finalize"});
      EXPECT_FALSE(display.CanDraw());
      display.setGeometry(display.screen()->geometry());  // the size comes late
      QTest::qWait(100);
      EXPECT_EQ(events, Events{"finalize"});
    } else {
      EXPECT_EQ(events, (Events{"finalize", "initialize"}));
      EXPECT_TRUE(display.CanDraw());
      EXPECT_EQ(display.Device()->SurfaceWidth(), 320);
    }
  }
}

TEST_F(DisplayEvents, RightClickOpensThePopupMenuOnlyWhileOneIsSet) {
  display_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display_));
  QMenu menu;
  menu.addAction(QStringLiteral("Pohled"));
  display_.SetPopupMenu(&menu);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          display_.mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(&display_, &event);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  display_.SetPopupMenu(nullptr);
  QCoreApplication::sendEvent(&display_, &event);
  EXPECT_FALSE(menu.isVisible());
}

}  // namespace
}  // namespace zorvane

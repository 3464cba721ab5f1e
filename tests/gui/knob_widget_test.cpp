// SPDX-License-Identifier: GPL-3.0-or-later
// The knob as a user meets it: mouse presses, drags and releases delivered
// through the window (so Qt's own mouse grab applies), the events it raises
// and the WheelTarget it sets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "controls/KnobB.h"
#include "controls/WheelTarget.h"

namespace zorvane {
namespace {

// A knob that records its repaints and events in one list, in order.
class RecordingKnob : public TKnobB {
 public:
  explicit RecordingKnob(QWidget* parent) : TKnobB(parent) {
    connect(this, &TKnobX::OnChangeS, this, [this](TKnobX* sender) {
      log.push_back(sender == this ? "changeS" : "changeS from another");
    });
    connect(this, &TKnobX::OnChange, this,
            [this](TKnobX*, int32_t v) { log.push_back("change " + std::to_string(v)); });
    connect(this, &TKnobX::OnSet, this,
            [this](TKnobX*, int32_t v) { log.push_back("set " + std::to_string(v)); });
    connect(this, &TKnobX::OnCtrlClick, this, [this](TKnobX*) { log.push_back("ctrl click"); });
    connect(this, &TKnobX::OnMouseMove, this,
            [this](TKnobX*, Qt::KeyboardModifiers, Qt::MouseButtons, int32_t x, int32_t y) {
              // The value before the move is applied.
              log.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " at " +
                            std::to_string(Value()));
            });
  }
  void Redraw() override {
    log.push_back("redraw");
    TKnobB::Redraw();
  }
  std::vector<std::string> log;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    TKnobB::paintEvent(event);
  }
};

using Log = std::vector<std::string>;

class KnobWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 200);
    knob = new RecordingKnob(&window);
    knob->setSize(TKnobB::ksMaly);
    knob->setDolniMez(-200);
    knob->setHorniMez(200);
    knob->setValue(50);
    knob->move(kKnobAt);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    knob->log.clear();
    WheelTarget = nullptr;
  }

  // Knob pixel -> window pixel.
  static QPoint At(int x, int y) { return kKnobAt + QPoint(x, y); }
  // The mouse arrives over a knob pixel before a button goes down there, as
  // a real one does; the move's own entry is cleared from the log.
  void MoveTo(int x, int y) {
    QTest::mouseMove(Win(), At(x, y));
    knob->log.clear();
  }
  QWindow* Win() { return window.windowHandle(); }

  static constexpr QPoint kKnobAt{150, 80};
  QWidget window;
  RecordingKnob* knob = nullptr;
};

TEST_F(KnobWidgetTest, ClickPointsTheKnob) {
  struct Case {
    const char* where;
    QPoint point;  // knob pixels; the centre is (13, 13)
    int32_t value;
  };
  const Case cases[] = {
      {"straight above the centre", {13, 1}, 0},
      {"just left of straight down", {12, 24}, -200},
      {"just right of straight down", {14, 24}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    knob->setValue(50);
    MoveTo(c.point.x(), c.point.y());
    QTest::mouseClick(Win(), Qt::LeftButton, Qt::NoModifier, At(c.point.x(), c.point.y()));
    EXPECT_EQ(knob->Value(), c.value);
    const std::string v = std::to_string(c.value);
    EXPECT_EQ(knob->log, (Log{"redraw", "changeS", "change " + v, "set " + v}));
  }
}

TEST_F(KnobWidgetTest, LeftDragFollowsTheMouseAlsoOutsideTheKnob) {
  MoveTo(13, 1);
  QTest::mousePress(Win(), Qt::LeftButton, Qt::NoModifier, At(13, 1));
  EXPECT_EQ(knob->Value(), 0);
  // Far left of the knob, level with its centre: pi/2.
  QTest::mouseMove(Win(), At(-140, 13));
  EXPECT_EQ(knob->Value(), -114);
  // Below and right, outside the window's knob area: the bottom gap's right
  // side snaps to the end.
  QTest::mouseMove(Win(), At(20, 100));
  EXPECT_EQ(knob->Value(), 200);
  QTest::mouseRelease(Win(), Qt::LeftButton, Qt::NoModifier, At(20, 100));
  EXPECT_EQ(knob->log, (Log{"redraw", "changeS", "change 0", "move -140,13 at 0", "redraw",
                            "changeS", "change -114", "move 20,100 at -114", "redraw", "changeS",
                            "change 200", "set 200"}));
  EXPECT_EQ(WheelTarget.data(), knob);
}

TEST_F(KnobWidgetTest, CtrlDragLeavesTheValueAndReleaseRaisesCtrlClick) {
  MoveTo(13, 1);
  QTest::mousePress(Win(), Qt::LeftButton, Qt::ControlModifier, At(13, 1));
  QTest::mouseEvent(QTest::MouseMove, Win(), Qt::NoButton, Qt::ControlModifier, At(0, 13));
  QTest::mouseRelease(Win(), Qt::LeftButton, Qt::ControlModifier, At(0, 13));
  EXPECT_EQ(knob->Value(), 50);
  EXPECT_EQ(knob->log, (Log{"move 0,13 at 50", "ctrl click"}));
}

TEST_F(KnobWidgetTest, RightAndMiddleButtonsChangeNothing) {
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    MoveTo(13, 1);
    QTest::mousePress(Win(), button, Qt::NoModifier, At(13, 1));
    QTest::mouseMove(Win(), At(0, 13));
    QTest::mouseRelease(Win(), button, Qt::NoModifier, At(0, 13));
    EXPECT_EQ(knob->Value(), 50);
    EXPECT_EQ(knob->log, (Log{"move 0,13 at 50"}));
  }
}

TEST_F(KnobWidgetTest, MouseMoveMakesTheKnobTheWheelTarget) {
  QTest::mouseMove(Win(), At(5, 5));
  EXPECT_EQ(WheelTarget.data(), knob);
  EXPECT_EQ(knob->log, (Log{"move 5,5 at 50"}));
  // The reference does not keep the knob alive, nor outlive it.
  delete knob;
  EXPECT_TRUE(WheelTarget.isNull());
}

TEST_F(KnobWidgetTest, ValueSetterEventsOnAValueBeyondABound) {
  knob->setValue(200);
  knob->log.clear();
  knob->setValue(250);
  EXPECT_EQ(knob->Value(), 200);
  EXPECT_EQ(knob->log, (Log{"redraw", "changeS", "change 200"}));
  knob->log.clear();
  knob->setValue(200);
  EXPECT_TRUE(knob->log.empty());
}

// A change of Value shows before the setter returns, without waiting for
// the event loop; a change of Color waits for the next repaint.
TEST_F(KnobWidgetTest, ValueChangesPaintAtOnce) {
  knob->paints = 0;
  knob->setValue(10);
  EXPECT_EQ(knob->paints, 1);
  knob->setDolniMez(-150);
  EXPECT_EQ(knob->paints, 2);
  knob->setColor(TKnobB::kcBlue);
  EXPECT_EQ(knob->paints, 2);
  QApplication::processEvents();
  EXPECT_EQ(knob->paints, 3);
}

TEST_F(KnobWidgetTest, BoundSettersRaiseEventsOnlyWhenTheValueMoves) {
  knob->setDolniMez(-100);  // the value 50 stays: the pointer moves, no events
  EXPECT_EQ(knob->log, (Log{"redraw"}));
  knob->log.clear();
  knob->setDolniMez(300);  // the range -100..200 moves up to 300..600
  EXPECT_EQ(knob->HorniMez(), 600);
  EXPECT_EQ(knob->log, (Log{"redraw", "changeS", "change 300"}));
}

TEST_F(KnobWidgetTest, WheelStepTurnsTheKnobUnlessDisabledOrOff) {
  EXPECT_TRUE(knob->WheelStep(120));
  EXPECT_EQ(knob->Value(), 70);
  EXPECT_EQ(knob->log, (Log{"redraw", "changeS", "change 70"}));
  knob->setWheelRevers(true);
  EXPECT_TRUE(knob->WheelStep(120));
  EXPECT_EQ(knob->Value(), 50);

  knob->log.clear();
  knob->setEnabled(false);
  EXPECT_FALSE(knob->WheelStep(120));
  knob->setEnabled(true);
  knob->setWheelSens(-3);
  EXPECT_FALSE(knob->WheelStep(120));
  EXPECT_EQ(knob->Value(), 50);
  EXPECT_TRUE(knob->log.empty());
}

// The wheel reaches a knob only through WheelStep: a wheel event over it is
// left for the window's handler.
TEST_F(KnobWidgetTest, WheelEventsGoOnToTheWindow) {
  const QPointF at(13, 13);
  QWheelEvent wheel(at, knob->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(knob, &wheel);
  EXPECT_FALSE(wheel.isAccepted());
  EXPECT_EQ(knob->Value(), 50);
}

TEST_F(KnobWidgetTest, CaptionIsStoredWithoutRepainting) {
  knob->setCaption(QStringLiteral("Výška"));
  EXPECT_EQ(knob->Caption(), QStringLiteral("Výška"));
  EXPECT_TRUE(knob->log.empty());
}

TEST(KnobDefaults, NewKnobIsALargeRedReadoutKnob) {
  TKnobB knob;
  EXPECT_EQ(knob.Size(), TKnobB::ksDigital);
  EXPECT_EQ(knob.Color(), TKnobB::kcRed);
  EXPECT_EQ(knob.size(), QSize(85, 85));
  EXPECT_EQ(knob.Diameter(), 85);
  EXPECT_EQ(knob.CenterX(), 42);
  EXPECT_EQ(knob.DotRadius(), 34);
  EXPECT_EQ(knob.DotHalf(), 3);
  EXPECT_EQ(knob.Value(), 0);
  EXPECT_EQ(knob.DolniMez(), 0);
  EXPECT_EQ(knob.HorniMez(), 100);
  EXPECT_EQ(knob.WheelSens(), 50);
  EXPECT_EQ(knob.cursor().shape(), Qt::CrossCursor);
  EXPECT_FALSE(knob.testAttribute(Qt::WA_NativeWindow));
  // The readout's font: Arial or its metric-compatible stand-in.
  const QString family = QFontInfo(knob.font()).family();
  EXPECT_TRUE(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"))
      << family.toStdString();
  EXPECT_EQ(knob.font().pointSize(), 10);
  EXPECT_EQ(knob.DigitHeight(), QFontMetrics(knob.font()).height());
}

TEST(KnobDefaults, SizeSetterSetsGeometryAndIgnoresTheSameSize) {
  TKnobB knob;
  knob.setSize(TKnobB::ksMaly);
  EXPECT_EQ(knob.size(), QSize(26, 26));
  EXPECT_EQ(knob.CenterX(), 13);
  EXPECT_EQ(knob.CenterY(), 13);
  EXPECT_EQ(knob.DotRadius(), 8);
  EXPECT_EQ(knob.DotHalf(), 1);
  // Nothing reloads for the same size: the face keeps its pixels' identity.
  const qint64 face = knob.FaceBitmap().cacheKey();
  knob.setSize(TKnobB::ksMaly);
  EXPECT_EQ(knob.FaceBitmap().cacheKey(), face);
  knob.setSize(TKnobB::ksVelky);
  EXPECT_EQ(knob.size(), QSize(85, 85));
  EXPECT_EQ(knob.DotHalf(), 3);
}

}  // namespace
}  // namespace zorvane

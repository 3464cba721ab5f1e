// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "audio/SpectrumState.h"
#include "controls/KnobB.h"
#include "controls/Nahled_f.h"
#include "controls/RadioGroup.h"
#include "controls/TrackBarW.h"
#include "controls/WheelTarget.h"
#include "tests/gui/WindowSystemWheel.h"

namespace zorvane {
namespace {

// Drives the view window in-process with Qt mouse, wheel and code input, then checks three
// outlets: the SpectrumState it was built on, the shared WheelTarget pointer, and the two
// callbacks that record into the fixture. Every test gets a new window, built after the spectrum
// is filled so that the controls can start from those settings. Pointing at a control sets
// WheelTarget, and a later wheel turn acts on that target and not on what lies under the pointer,
// so the order of moves, clicks and wheel turns within a test matters.
class ViewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This pointer lives outside the fixture, so a target left by the previous test would carry
    // over into this one.
    WheelTarget = nullptr;
    spectrum.ShowColumns = true;
    spectrum.SetGridSize(24, 24);
    window = std::make_unique<TNahledF>(spectrum);
    window->SetFrameInterval = [this](int ms) { intervals.push_back(ms); };
    window->StartStop = [this] { ++startStops; };
    window->show();
    // Mouse input and painting need a mapped window; a failure here makes gtest skip the test
    // body, though TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The callbacks reach intervals and startStops through this. Those members are declared after
  // window and would be destroyed before it, so the window is released here while they still
  // exist.
  void TearDown() override { window.reset(); }

  void MoveOver(QWidget* w) { QTest::mouseMove(w, w->rect().center()); }

  SpectrumState spectrum;
  std::unique_ptr<TNahledF> window;
  std::vector<int> intervals;
  int startStops = 0;
};

TEST_F(ViewWindowTest, StartsWithItsKnobRangesSwitchesAndGridSize) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pohled"));
  EXPECT_EQ(window->size(), QSize(182, 227));
  EXPECT_TRUE(window->windowFlags() & Qt::Tool);
  // Above its own main window only, not above every program.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  struct Knob {
    TKnobB* knob;
    QPoint at;
    int low, high, value;
  };
  // The knobs form one column: 26 pixels high at steps of 28, they leave 2 pixels between
  // neighbours.
  for (Knob k :
       {Knob{window->KnUhPoh, {0, 0}, 50, 970, 300}, Knob{window->KnobB1, {0, 28}, -200, 200, -100},
        Knob{window->KnobB2, {0, 56}, 50, 300, 100}, Knob{window->KnSirka, {0, 84}, 30, 1000, 500},
        Knob{window->KnVyska, {0, 112}, 0, 1000, 200}}) {
    EXPECT_EQ(k.knob->geometry(), QRect(k.at, QSize(26, 26))) << k.knob->objectName().toStdString();
    EXPECT_EQ(k.knob->DolniMez(), k.low);
    EXPECT_EQ(k.knob->HorniMez(), k.high);
    EXPECT_EQ(k.knob->Value(), k.value);
    EXPECT_EQ(k.knob->Size(), TKnobB::ksMaly);
    EXPECT_EQ(k.knob->Color(), TKnobB::kcRed);
    EXPECT_EQ(k.knob->WheelSens(), 50);
    EXPECT_EQ(k.knob->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(k.knob->toolTip().isEmpty());  // the hints never pop up
  }
  EXPECT_EQ(window->Label5->text(), QStringLiteral("Výška"));
  EXPECT_EQ(window->ChPohyb->text(), QStringLiteral("Pohyb (&m)"));
  EXPECT_FALSE(window->ChPlocha->isChecked());
  EXPECT_TRUE(window->ChSloupce->isChecked());
  EXPECT_FALSE(window->ChPohyb->isChecked());
  EXPECT_FALSE(window->ChZmrazit->isChecked());
  EXPECT_EQ(window->RGRastr->title(), QStringLiteral("Rastr"));
  // Index 1 is "24 x 24", the size SetUp put into the spectrum before the window was built.
  EXPECT_EQ(window->RGRastr->ItemIndex(), 1);
  EXPECT_EQ(window->RGRastr->Items(), (QStringList{"16 x 16", "24 x 24", "32 x 32", "64 x 64"}));
  EXPECT_FALSE(window->TlStart->isVisible());
  // Creating the window ran no handler.
  EXPECT_TRUE(intervals.empty());
  EXPECT_EQ(spectrum.GridBands, 24);
}

// Every label and the start / stop button sit where the window description
// puts them, whatever the mapped font needs; each label's caption is read
// whole inside the window.
TEST_F(ViewWindowTest, LabelsAndTheButtonKeepTheirPlaces) {
  struct Place {
    QWidget* control;
    QPoint at;
  };
  for (Place p : {Place{window->Label1, {32, 4}}, Place{window->Label2, {32, 32}},
                  Place{window->Label3, {32, 64}}, Place{window->Label4, {32, 92}},
                  Place{window->Label5, {32, 116}}, Place{window->TlStart, {104, 92}}}) {
    SCOPED_TRACE(p.control->objectName().toStdString());
    EXPECT_EQ(p.control->pos(), p.at);
    // QRect::right() is the last column inside the rectangle, hence the - 1. The button at x 104
    // with width 75 ends at column 178, and the window's last column is 181.
    EXPECT_LE(p.control->geometry().right(), window->width() - 1);
    if (auto* label = qobject_cast<QLabel*>(p.control)) {
      // The advance is where a following letter would start, but a glyph's ink may reach past it,
      // so the ink's right edge is checked separately.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
      EXPECT_LE(label->fontMetrics().tightBoundingRect(label->text()).right() + 1, label->width())
          << "the last letter's ink";
    }
  }
  EXPECT_EQ(window->TlStart->size(), QSize(75, 25));
}

TEST_F(ViewWindowTest, SwitchesWriteTheirSettingsFromClicksAndCode) {
  QTest::mouseClick(window->ChPlocha, Qt::LeftButton);
  EXPECT_TRUE(spectrum.ShowSurface);
  // This switch starts checked, so clearing it is a real change; setChecked with the present value
  // emits no signal and would test nothing.
  window->ChSloupce->setChecked(false);
  EXPECT_FALSE(spectrum.ShowColumns);
  window->ChPohyb->setChecked(true);
  window->ChPohyb->setChecked(false);
  // Switching on asks for 16 and switching off for 1. Comparing the whole vector also catches a
  // repeated or reordered call.
  EXPECT_EQ(intervals, (std::vector<int>{16, 1}));
  window->ChZmrazit->setChecked(true);
  EXPECT_TRUE(spectrum.Frozen);
  window->ChZmrazit->setChecked(false);
  EXPECT_FALSE(spectrum.Frozen);
  // The button is hidden at this point, so it is pressed through click(), which needs no visible
  // widget.
  window->TlStart->click();
  EXPECT_EQ(startStops, 1);
}

TEST_F(ViewWindowTest, GridSizeFromTheItems) {
  struct Case {
    int item, bands;
    float offset;
  };
  // The group starts at index 1, so each item here is a real change of selection. The offsets do
  // not grow in proportion to the bands: 64 is four times 16, but 49.152 is more than ten times
  // 4.608.
  for (Case c : {Case{3, 64, 49.152f}, Case{0, 16, 4.608f}, Case{2, 32, 20.48f}}) {
    window->RGRastr->setItemIndex(c.item);
    EXPECT_EQ(spectrum.GridBands, c.bands);
    EXPECT_EQ(spectrum.GridRows, c.bands);
    EXPECT_FLOAT_EQ(spectrum.DistanceOffset, c.offset);
    // A selection made from code takes the wheel target too, not only one made with the mouse.
    EXPECT_EQ(WheelTarget, window->RGRastr);
  }
  QTest::mouseClick(window->RGRastr->Button(1), Qt::LeftButton);
  EXPECT_EQ(spectrum.GridBands, 24);

  struct Caption {
    const char* text;
    int n;
  };
  // A caption that does not yield one of the offered sizes falls back to 24, be it empty, without
  // a leading number, or with a number that is not on offer, as in "7 x 7".
  for (Caption c : {Caption{"16 x 16", 16}, Caption{"64 x 64", 64}, Caption{"x 5", 24},
                    Caption{"", 24}, Caption{"7 x 7", 24}})
    EXPECT_EQ(TNahledF::GridSizeOfItem(QString::fromUtf8(c.text)), c.n) << c.text;
}

TEST_F(ViewWindowTest, WheelTurnsTheKnobOfTheLabelLastPointedAt) {
  MoveOver(window->Label5);
  EXPECT_EQ(WheelTarget, window->KnVyska);
  WheelOver(window->ChSloupce, 120);  // anywhere in the window
  // One notch of 120 moves a knob by a twentieth of its range. Here 1000 / 20 = 50 takes 200 to
  // 250; for KnobB2 below, 250 / 20 = 12.5 loses its fraction and takes 100 to 112.
  EXPECT_EQ(window->KnVyska->Value(), 250);

  MoveOver(window->Label3);
  WheelOver(window.get(), 120);
  EXPECT_EQ(window->KnobB2->Value(), 112);

  // After a click on the grid size the wheel does nothing until the mouse
  // points at a knob or a label again.
  QTest::mouseClick(window->RGRastr->Button(2), Qt::LeftButton);
  WheelOver(window.get(), 120);
  // Both knobs are checked, since either one could still be held as a stale target.
  EXPECT_EQ(window->KnobB2->Value(), 112);
  EXPECT_EQ(window->KnVyska->Value(), 250);

  // A track bar of the other tool window as the target: nothing here either.
  TTrackBarW elsewhere;
  elsewhere.setRange(1, 200);
  // The middle of the range leaves room both ways, so a turn in either direction would show.
  elsewhere.setValue(100);
  // The target is now a local object; the mouse moves below point it elsewhere before that object
  // goes out of scope.
  WheelTarget = &elsewhere;
  WheelOver(window.get(), 120);
  EXPECT_EQ(elsewhere.value(), 100);

  MoveOver(window->ChPlocha);
  EXPECT_EQ(WheelTarget, window->ChPlocha);
  // This spot is bare window, and the window itself then replaces the check box as target.
  QTest::mouseMove(window.get(), QPoint(150, 60));
  EXPECT_EQ(WheelTarget, window.get());
}

// Also leaves a picture of the window to look at:
// build/tests/gui/view_window.png.
TEST_F(ViewWindowTest, KnobsArePaintedFromTheirBitmaps) {
  // grab() renders the widget itself, whatever covers it on the screen. Widget coordinates are
  // used below as pixel positions, which holds at a device pixel ratio of 1.
  const QImage shot = window->grab().toImage();
  shot.save(QStringLiteral(ZORVANE_VIEW_PNG));
  for (TKnobB* knob : {window->KnUhPoh, window->KnVyska}) {
    // The knob's face differs from the window behind it in most of its area.
    const QRect r = knob->geometry();
    // The sample comes from the strip between knob and label: the knob's last column is 25, so
    // column 28 is read, and the labels start at 32.
    const QRgb background = shot.pixel(r.right() + 3, r.center().y());
    int differing = 0;
    for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
      for (int x = r.left() + 4; x < r.right() - 4; ++x)
        differing += shot.pixel(x, y) != background;
    // For a 26 pixel knob the loops visit 17 x 17 = 289 pixels and the limit is 18 x 18 / 2 = 162,
    // so more than half of them must differ.
    EXPECT_GT(differing, (r.width() - 8) * (r.height() - 8) / 2)
        << knob->objectName().toStdString();
  }
}

}  // namespace
}  // namespace zorvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Every knob size in every colour, enabled and disabled, on the default
// window background and on a dark one, rendered into one picture for a
// person to look at: knob_gallery.png in this test's build folder. The test
// also checks that each knob in the picture shows the dot it should and
// that the dark window shows through the corners.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <vector>

#include "controls/KnobB.h"
#include "controls/KnobBitmaps.h"

namespace zorvane {
namespace {

// Tries each position in the knob's rectangle until the dot's whole square matches pixel for
// pixel. QImage equality also compares the pixel format, so the picture and the dot must share
// one.
bool ShowsDot(const QImage& picture, const QRect& knobRect, const QImage& dot) {
  const QImage knob = picture.copy(knobRect);
  // The bound is inclusive, so a dot flush with the edge is still tried: a 3-pixel dot in a
  // 26-pixel knob is tested up to offset 23.
  for (int y = 0; y + dot.height() <= knob.height(); ++y) {
    for (int x = 0; x + dot.width() <= knob.width(); ++x) {
      if (knob.copy(x, y, dot.width(), dot.height()) == dot)
        return true;
    }
  }
  return false;
}

TEST(KnobGallery, EverySizeColourAndState) {
  QWidget gallery;
  auto* grid = new QGridLayout(&gallery);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(8);

  const struct {
    TKnobB::TKnobColor color;
    const char* name;
    const char* stem;
    int32_t value;
  } colours[] = {{TKnobB::kcRed, "kcRed", "CTECKA", -150},
                 {TKnobB::kcGreen, "kcGreen", "ZTECKA", 0},
                 {TKnobB::kcBlue, "kcBlue", "MTECKA", 175}};
  const struct {
    TKnobB::TKnobSize size;
    const char* name;
  } sizes[] = {
      {TKnobB::ksMaly, "ksMaly"}, {TKnobB::ksVelky, "ksVelky"}, {TKnobB::ksDigital, "ksDigital"}};

  // Pairs a knob with the bitmap it must show; the check has to wait until the layout has given
  // the knob its place.
  struct Placed {
    TKnobB* knob;
    QString dot;
  };
  std::vector<Placed> placed;
  for (int c = 0; c < 3; ++c) {
    for (int state = 0; state < 2; ++state) {
      const QString title =
          QLatin1String(colours[c].name) + (state ? QStringLiteral(", disabled") : QString());
      // Column 0 holds the size names, then each colour takes two columns, enabled before
      // disabled: blue disabled lands in 1 + 2 * 2 + 1 = 6.
      grid->addWidget(new QLabel(title), 0, 1 + c * 2 + state, Qt::AlignCenter);
    }
  }
  for (int s = 0; s < 3; ++s) {
    grid->addWidget(new QLabel(QLatin1String(sizes[s].name)), 1 + s, 0);
    for (int c = 0; c < 3; ++c) {
      for (int state = 0; state < 2; ++state) {
        auto* knob = new TKnobB(&gallery);
        knob->setSize(sizes[s].size);
        knob->setColor(colours[c].color);
        // The bounds go in before the value: a new knob ranges from 0 to 100, which would cut off
        // -150 and 175.
        knob->setDolniMez(-200);
        knob->setHorniMez(200);
        // The disabled knob points 20 further on than its enabled neighbour; the largest value,
        // 175 + 20 = 195, still fits the range.
        knob->setValue(colours[c].value + state * 20);
        knob->setEnabled(state == 0);
        grid->addWidget(knob, 1 + s, 1 + c * 2 + state, Qt::AlignCenter);
        const QString suffix =
            sizes[s].size == TKnobB::ksMaly ? QStringLiteral("2") : QStringLiteral("1");
        // A disabled knob is expected to show the grey dot whatever its colour.
        placed.push_back(
            {knob, (state ? QStringLiteral("STECKA") : QLatin1String(colours[c].stem)) + suffix});
      }
    }
  }

  // The same knobs on a dark panel: their corners take the panel's colour.
  const QColor dark(40, 44, 52);
  auto* panel = new QWidget(&gallery);
  // A plain child widget doesn't paint its own background, so without this the gallery's colour
  // would stay behind these knobs.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(panel->backgroundRole(), dark);
  panel->setPalette(palette);
  auto* row = new QHBoxLayout(panel);
  std::vector<TKnobB*> onDark;
  for (int s = 0; s < 3; ++s) {
    for (int c = 0; c < 3; ++c) {
      auto* knob = new TKnobB(panel);
      knob->setSize(sizes[s].size);
      knob->setColor(colours[c].color);
      knob->setDolniMez(-200);
      knob->setHorniMez(200);
      knob->setValue(colours[c].value);
      row->addWidget(knob, 0, Qt::AlignCenter);
      onDark.push_back(knob);
    }
  }
  grid->addWidget(new QLabel(QStringLiteral("on a dark window")), 4, 0);
  grid->addWidget(panel, 4, 1, 1, 6);

  gallery.adjustSize();
  const QImage picture = gallery.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(picture.save(QStringLiteral(ZORVANE_GALLERY_PNG)));
  EXPECT_EQ(QImage(QStringLiteral(ZORVANE_GALLERY_PNG)).size(), picture.size());

  for (const Placed& p : placed) {
    SCOPED_TRACE(p.dot.toStdString());
    // These knobs are direct children of the gallery, so their geometry is already in picture
    // coordinates.
    EXPECT_TRUE(ShowsDot(picture, p.knob->geometry(), LoadKnobBitmap(p.dot)));
  }
  for (const TKnobB* knob : onDark) {
    // The panel is the parent here, so positions must be mapped up to the gallery first.
    const QPoint corner = knob->mapTo(&gallery, QPoint(1, 1));
    EXPECT_EQ(picture.pixel(corner), dark.rgb());
    // Halfway between centre and top edge, (13, 6) on the small knob, lies on the disc, which must
    // not take the panel's colour.
    const QPoint middle = knob->mapTo(&gallery, QPoint(knob->CenterX(), knob->CenterY() / 2));
    EXPECT_NE(picture.pixel(middle), dark.rgb());
  }
}

}  // namespace
}  // namespace zorvane

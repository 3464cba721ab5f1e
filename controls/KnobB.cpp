// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/KnobB.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <array>

#include "controls/FloodFill.h"
#include "controls/KnobBitmaps.h"
#include "controls/KnobGeometry.h"

namespace zorvane {
namespace {

// Faces wider than this are large and take the large dots.
constexpr int32_t kLargeFaceWidth = 60;

// ksDigital, and a value outside the enum, breaks out of the switch to the final return, so a name
// always comes back. DotStem and DigitColorOf treat kcBlue the same way.
QString FaceName(TKnobB::TKnobSize size) {
  switch (size) {
    case TKnobB::ksMaly:
      return QStringLiteral("KNOB26");
    case TKnobB::ksVelky:
      return QStringLiteral("KNOB85");
    case TKnobB::ksDigital:
      break;
  }
  return QStringLiteral("KNOB85D");
}

QString DotStem(TKnobB::TKnobColor color) {
  switch (color) {
    case TKnobB::kcRed:
      return QStringLiteral("CTECKA");
    case TKnobB::kcGreen:
      return QStringLiteral("ZTECKA");
    case TKnobB::kcBlue:
      break;
  }
  return QStringLiteral("MTECKA");
}

QColor DigitColorOf(TKnobB::TKnobColor color) {
  switch (color) {
    case TKnobB::kcRed:
      return QColor(255, 0, 0);
    case TKnobB::kcGreen:
      return QColor(0, 255, 0);
    case TKnobB::kcBlue:
      break;
  }
  // The blue knob's digits are cyan, not pure blue.
  return QColor(0, 255, 255);
}

}  // namespace

TKnobB::TKnobB(QWidget* parent) : TKnobX(parent) {
  // The range, the angles and WheelSens start at their defaults in KnobScale.
  color_ = kcRed;
  // fontconfig maps "Arial" to the desktop's metric-compatible sans (Liberation
  // Sans) when Arial itself is absent.
  setFont(QFont(QStringLiteral("Arial"), 10));
  // Measured from the font set just above, so setFont has to come first; paintEvent uses half of
  // this height to place the readout.
  SetDigitHeight(QFontMetrics(font()).height());
  // Under a disabled parent the knob starts out disabled, and LoadDot then leaves the readout
  // colour alone, so it gets its first value here.
  digitColor_ = DigitColorOf(color_);
  setCursor(Qt::CrossCursor);
  // size_ starts as ksMaly so that this is not skipped.
  setSize(ksDigital);
}

void TKnobB::setSize(TKnobSize size) {
  if (size == size_)
    return;
  size_ = size;
  faceBitmap_ = LoadKnobBitmap(FaceName(size));
  // The face's width drives the whole layout, so the face is loaded first. LoadDot reads
  // Diameter() and must run after the fields are set. A null face has width 0 and gives a knob of
  // size 0 x 0.
  const KnobGeometry g = KnobGeometryFor(faceBitmap_.width());
  SetGeometryFields(g.Diameter, g.CenterX, g.CenterY, g.DotRadius);
  LoadDot();
  setFixedSize(g.Diameter, g.Diameter);
  update();
}

void TKnobB::setColor(TKnobColor color) {
  if (color == color_)
    return;
  color_ = color;
  LoadDot();
  update();
}

void TKnobB::LoadDot() {
  QString name;
  if (isEnabled()) {
    name = DotStem(color_);
    digitColor_ = DigitColorOf(color_);
  } else {
    // digitColor_ is not touched here. A colour set while disabled reaches the digits when the
    // knob is enabled again and LoadDot reruns.
    name = QStringLiteral("STECKA");
  }
  // Suffix 1 is the large dot and 2 the small one: a diameter of 85 takes 1, 26 takes 2.
  name += Diameter() > kLargeFaceWidth ? QLatin1Char('1') : QLatin1Char('2');
  dotBitmap_ = LoadKnobBitmap(name);
  dotHalf_ = dotBitmap_.width() / 2;
}

void TKnobB::changeEvent(QEvent* event) {
  // Qt sends EnabledChange after the state has changed, so isEnabled() in LoadDot already gives
  // the new state.
  if (event->type() == QEvent::EnabledChange)
    LoadDot();
  TKnobX::changeEvent(event);  // repaints
}

void TKnobB::Redraw() {
  repaint();
}

// Runs at each paint, so a changed parent background is picked up then. After a fill, pixel (1, 1)
// holds the new background, and the next call returns early until the background changes again.
void TKnobB::MatchCornersToParent() {
  const QWidget* parent = parentWidget();
  // From 3 pixels a side, the seed coordinates 1 and size - 2 lie inside the image.
  if (!parent || faceBitmap_.width() < 3 || faceBitmap_.height() < 3)
    return;
  const QRgb background = parent->palette().color(parent->backgroundRole()).rgb();
  const QRgb corner = faceBitmap_.pixel(1, 1);
  if (background == corner)
    return;
  const int32_t w = faceBitmap_.width();
  const int32_t h = faceBitmap_.height();
  auto* pixels = reinterpret_cast<uint32_t*>(faceBitmap_.bits());
  // FloodFill counts the stride in pixels, while bytesPerLine gives bytes; a pixel here takes 4.
  const ptrdiff_t stride = faceBitmap_.bytesPerLine() / 4;
  const std::array<std::array<int32_t, 2>, 4> seeds{
      {{1, 1}, {1, h - 2}, {w - 2, 1}, {w - 2, h - 2}}};
  // A corner area already reached from an earlier seed no longer has the old colour, so FloodFill
  // returns 0 for it.
  for (const auto& [x, y] : seeds)
    FloodFill(pixels, w, h, stride, x, y, corner, background);
}

void TKnobB::paintEvent(QPaintEvent*) {
  MatchCornersToParent();
  QPainter painter(this);
  painter.drawImage(0, 0, faceBitmap_);

  const KnobGeometry g{Diameter(), CenterX(), CenterY(), DotRadius()};
  const KnobPoint dot = KnobDotCentre(g, Angle());

  if (size_ == ksDigital) {
    const QString text = QString::number(Value());
    const QFontMetrics metrics(font());
    const int32_t width = metrics.horizontalAdvance(text);
    const int32_t x = CenterX() - width / 2;
    // y is the top of the text box. With CenterY 42 and DigitHeight 16 it is 42 + 1 - 8 = 35.
    const int32_t y = CenterY() + 1 - DigitHeight() / 2;
    // The digits stand on a black box of the text's size, like text drawn
    // with an opaque background.
    painter.fillRect(x, y, width, metrics.height(), Qt::black);
    painter.setPen(digitColor_);
    // drawText takes the baseline, hence the ascent added to the box's top.
    painter.drawText(x, y + metrics.ascent(), text);
  }

  // Drawn last so the dot lies over the face; subtracting dotHalf_ turns its centre into the top
  // left corner drawImage expects.
  painter.drawImage(dot.x - dotHalf_, dot.y - dotHalf_, dotBitmap_);
}

}  // namespace zorvane

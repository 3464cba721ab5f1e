// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Fonts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace zorvane {

namespace {

QFont MappedFont(const QString& family) {
  static const bool substituted = [] {
    QFont::insertSubstitution(kDefaultFace, QStringLiteral("Liberation Sans"));
    return true;
  }();
  (void)substituted;
  return QFont(family);
}

// The least size that shows the control's caption (and indicator) whole.
// A check box or radio button needs its indicator, the style's gap and its
// text, one line high: no more, so a column of them keeps its pitch.
QSize NeededSize(const QWidget* w) {
  const auto* button = qobject_cast<const QAbstractButton*>(w);
  const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
  if (radio || qobject_cast<const QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = button->text();
    option.rect = QRect(0, 0, 1 << 12, w->height());
    const QRect text = w->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, w);
    const int indicator = w->style()->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, w);
    const QFontMetrics metrics = w->fontMetrics();
    const QRect caption =
        metrics.boundingRect(text, Qt::AlignLeft | Qt::TextShowMnemonic, button->text());
    // The style may leave a gap right of the text's room as well.
    const int gapAfter = option.rect.right() - text.right();
    return {caption.right() + 1 + gapAfter, std::max(indicator, metrics.height())};
  }
  return w->sizeHint();
}

// Grows `w` to `needed`, then moves it back inside its parent where it
// reaches past the parent's right or bottom edge (never past the left or top).
void GrowWithin(QWidget* w, QSize needed) {
  QRect place = w->geometry();
  place.setWidth(std::max(needed.width(), place.width()));
  place.setHeight(std::max(needed.height(), place.height()));
  if (place.size() == w->size())
    return;
  if (const QWidget* parent = w->parentWidget(); parent && !w->isWindow()) {
    place.moveLeft(std::max(0, std::min(place.left(), parent->width() - place.width())));
    place.moveTop(std::max(0, std::min(place.top(), parent->height() - place.height())));
  }
  w->setGeometry(place);
}

}  // namespace

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont font = MappedFont(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont PointFont(const QString& family, int points) {
  QFont font = MappedFont(family);
  font.setPointSize(points);
  return font;
}

void FitCaptions(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
      GrowWithin(w, NeededSize(w));
  }
}

void FitCaptionToTexts(QLabel* label, const QStringList& texts) {
  const QString shown = label->text();
  QSize needed(0, 0);
  for (const QString& text : texts) {
    label->setText(text);
    needed = needed.expandedTo(label->sizeHint());
  }
  label->setText(shown);
  GrowWithin(label, needed);
}

}  // namespace zorvane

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

// The width a label's caption takes: its advance, or its ink where a
// letter's tail reaches past the advance (the "y" at the end of a line).
int CaptionWidth(const QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  const int ink = metrics.tightBoundingRect(label->text()).right() + 1;
  const QMargins margins = label->contentsMargins();
  return std::max(label->sizeHint().width(), ink + margins.left() + margins.right());
}

// The least size that shows the control's caption (and indicator) whole.
// A check box or radio button needs its indicator, the style's gap and its
// text, one line high: no more, so a column of them keeps its pitch. A push
// button needs its text inside the style's bevel contents, not the style's
// preferred width: its place and size are the window description's.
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
  if (const auto* push = qobject_cast<const QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = push->text();
    const QRect room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
    const QRect caption =
        w->fontMetrics().boundingRect(QRect(), Qt::AlignLeft | Qt::TextShowMnemonic, push->text());
    return {w->width() + std::max(0, caption.width() - room.width()),
            w->height() + std::max(0, caption.height() - room.height())};
  }
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return {CaptionWidth(label), label->sizeHint().height()};
  return w->sizeHint();
}

// The widest a label's letters may be drawn closer together, in pixels per
// letter: a fraction of a pixel, which the eye does not tell from the font's
// own spacing.
constexpr qreal kMostCondensingPx = 0.25;

// A label whose caption is wider than the room its place leaves up to its
// parent's edge is drawn with its letters a little closer (at most
// kMostCondensingPx each), so it is read whole where the window puts it.
void CondenseToFit(QLabel* label, int room) {
  const QString text = label->text();
  if (text.size() < 2)
    return;
  const int needed = CaptionWidth(label);
  if (needed <= room)
    return;
  const qreal spacing = -std::min(
      kMostCondensingPx, static_cast<qreal>(needed - room) / static_cast<qreal>(text.size() - 1));
  QFont font = label->font();
  for (qreal step = spacing; step >= -kMostCondensingPx - 1e-9; step -= 0.025) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, step);
    label->setFont(font);
    if (CaptionWidth(label) <= room)
      return;
  }
}

// Grows `w` to `needed`, to the right and down from where it is; it never
// moves. Where its parent's edge stops it, a label's letters are drawn a
// little closer instead.
void GrowWithin(QWidget* w, QSize needed) {
  QRect place = w->geometry();
  place.setWidth(std::max(needed.width(), place.width()));
  place.setHeight(std::max(needed.height(), place.height()));
  if (const QWidget* parent = w->parentWidget(); parent && !w->isWindow()) {
    place.setRight(std::min(place.right(), std::max(w->geometry().right(), parent->width() - 1)));
    place.setBottom(
        std::min(place.bottom(), std::max(w->geometry().bottom(), parent->height() - 1)));
    if (auto* label = qobject_cast<QLabel*>(w); label && place.width() < needed.width())
      CondenseToFit(label, place.width());
  }
  if (place != w->geometry())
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui/LayoutFaults.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace zorvane::test {

namespace {

// Falls back to the class name, so a fault line still says what kind of widget it is about when no
// object name was set.
QString Name(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                   : w->objectName();
}

QString Describe(const QRect& r) {
  return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Controls are the shown widgets placed in the window itself or in a group
// box; what a control builds inside itself is part of the control.
std::vector<const QWidget*> Controls(const QWidget* window) {
  std::vector<const QWidget*> controls;
  // findChildren searches the whole tree, so the parent test below has to drop the inner widgets
  // of composite controls while keeping what sits in a group box, however deeply the boxes are
  // nested.
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    const QWidget* parent = w->parentWidget();
    // isVisibleTo asks whether the widget would show if the window did, so a window that is not on
    // the screen itself can be measured too.
    if ((parent == window || qobject_cast<const QGroupBox*>(parent)) && w->isVisibleTo(window))
      controls.push_back(w);
  }
  return controls;
}

// All rectangles here are in the control's own coordinates. Whoever compares them with another
// control has to translate them to window pixels first.
struct Measured {
  std::vector<VisiblePart> parts;  // control pixels
  // Texts that must fit a room of their control: text, room.
  std::vector<std::pair<QRect, QRect>> texts;
};

// The result is not clipped to the room: text that needs 120 pixels in a room of 100 gives a
// rectangle 120 wide. The "is cut" check in LayoutFaults depends on that.
QRect TextRect(const QWidget* w, const QRect& room, int flags, const QString& text) {
  return w->fontMetrics().boundingRect(room, flags, text);
}

// Takes the first matching widget kind, and a widget of no listed kind counts with its whole
// rectangle. Places inside buttons and group boxes come from the widget's own style, so the
// numbers follow the style and font in use.
Measured Measure(const QWidget* w) {
  Measured m;
  auto add = [&](const QString& what, const QRect& rect) { m.parts.push_back({w, what, rect}); };
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    const QRect room = label->contentsRect();
    const QRect text = TextRect(w, room, static_cast<int>(label->alignment()), label->text());
    add(QStringLiteral("text"), text);
    m.texts.emplace_back(text, room);
  } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // The style places the indicator and the contents from the option, so text, icon and icon size
    // must be filled in before these calls.
    const QRect indicator = w->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, w);
    const QRect room = w->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, w);
    const QRect text =
        TextRect(w, room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button->text());
    add(QStringLiteral("indicator"), indicator);
    add(QStringLiteral("text"), text);
    // The indicator goes through the same fit check as a text, with the whole widget as its room,
    // so a button too small for its indicator is reported as cut.
    m.texts.emplace_back(indicator, w->rect());
    m.texts.emplace_back(text, room);
  } else if (const auto* push = qobject_cast<const QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = push->text();
    const QRect room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
    // The bevel is the only part of a push button, since it covers the text. The text is checked
    // just for fitting the contents.
    add(QStringLiteral("bevel"), w->rect());
    m.texts.emplace_back(TextRect(w, room, Qt::AlignCenter | Qt::TextShowMnemonic, push->text()),
                         room);
  } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
    QStyleOptionGroupBox option;
    option.initFrom(w);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    // The style lays out the frame and the title from these flags together with the title text.
    // Without the label flag it need not leave room for the title above the frame.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect frame =
        w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, w);
    const QRect title =
        w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
    add(QStringLiteral("frame"), frame);
    add(QStringLiteral("title"), title);
    // The title is measured against the rectangle the style gave it, so a title cut short by a
    // narrow box shows up as a text larger than its room.
    m.texts.emplace_back(TextRect(w, title, Qt::AlignCenter | Qt::TextShowMnemonic, group->title()),
                         title);
  } else {
    add(QStringLiteral("body"), w->rect());
  }
  return m;
}

// A group box covers its own children by design, so a control and its ancestors are exempt from
// the overlap check.
bool Related(const QWidget* a, const QWidget* b) {
  return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

}  // namespace

// Measures afresh on each call and moves every part from its control's coordinates to window
// pixels.
std::vector<VisiblePart> VisibleParts(const QWidget* window) {
  std::vector<VisiblePart> parts;
  for (const QWidget* w : Controls(window))
    for (VisiblePart part : Measure(w).parts) {
      part.rect.translate(w->mapTo(window, QPoint(0, 0)));
      parts.push_back(part);
    }
  return parts;
}

// Works in two passes: the first checks each control against its parent, its texts' rooms and the
// window, and gathers the parts; the second compares those parts with the other controls, so it
// needs the complete list. An empty result means that no check found a fault.
QStringList LayoutFaults(const QWidget* window) {
  QStringList faults;
  const std::vector<const QWidget*> controls = Controls(window);
  std::vector<VisiblePart> parts;
  for (const QWidget* w : controls) {
    const QWidget* parent = w->parentWidget();
    const QPoint origin = w->mapTo(window, QPoint(0, 0));
    // geometry() is relative to the parent, as is parent->rect(), so nothing is translated here.
    // In a parent 100 wide, a control at x 90 with width 20 ends 10 pixels past the edge and is
    // reported.
    if (!parent->rect().contains(w->geometry()))
      faults << Name(w) + QStringLiteral(" reaches past ") + Name(parent) + QStringLiteral(": ") +
                    Describe(w->geometry());
    // The parts of a group's items must stay inside its frame, below its title.
    const QRect room = qobject_cast<const QGroupBox*>(parent)
                           ? parent->contentsRect().translated(parent->mapTo(window, QPoint(0, 0)))
                           : window->rect();
    const Measured m = Measure(w);
    // Text and room are both in the control's coordinates, so they are compared before any
    // translation.
    for (const auto& [text, textRoom] : m.texts)
      if (!textRoom.contains(text))
        faults << Name(w) + QStringLiteral(" is cut: it needs ") + Describe(text) +
                      QStringLiteral(" in ") + Describe(textRoom);
    // The copy is deliberate: the part is moved to window pixels here while the measured one stays
    // as it was.
    for (VisiblePart part : m.parts) {
      part.rect.translate(origin);
      if (!room.contains(part.rect))
        faults << Name(w) + QStringLiteral(" ") + part.what + QStringLiteral(" ") +
                      Describe(part.rect) + QStringLiteral(" is outside ") +
                      (room == window->rect() ? QStringLiteral("the window")
                                              : Name(parent) + QStringLiteral("'s inner area"));
      // For a control placed directly in the window the room is the window's rectangle and the
      // check above has already reported it, so this one adds a line only for parts in a group
      // box.
      if (!window->rect().contains(part.rect) && room != window->rect())
        faults << Name(w) + QStringLiteral(" ") + part.what +
                      QStringLiteral(" is outside the window");
      parts.push_back(part);
    }
  }
  // No part lies under another control: it would be hidden or covered, and
  // a click on it would reach the other control.
  for (const VisiblePart& part : parts)
    for (const QWidget* other : controls) {
      if (Related(part.control, other))
        continue;
      // The whole rectangle of the other control counts, its empty areas included, because that is
      // what takes the mouse. Two controls can therefore give two lines, one from each side.
      // Controls that merely touch do not intersect: one covering x 0 to 9 and one starting at x
      // 10 are fine.
      const QRect otherRect(other->mapTo(window, QPoint(0, 0)), other->size());
      if (otherRect.intersects(part.rect))
        faults << Name(part.control) + QStringLiteral(" ") + part.what + QStringLiteral(" ") +
                      Describe(part.rect) + QStringLiteral(" lies under ") + Name(other) +
                      QStringLiteral(" ") + Describe(otherRect);
    }
  return faults;
}

}  // namespace zorvane::test

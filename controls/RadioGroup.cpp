// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace zorvane {

namespace {
constexpr int kItemIndent = 3;  // pixels
}  // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked)
      Select(id);
  });
}

void TRadioGroup::setItems(const QStringList& items) {
  for (QRadioButton* b : buttons_)
    delete b;
  buttons_.clear();
  items_ = items;
  itemIndex_ = -1;
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(items_[i], this);
    group_->addButton(button, i);
    buttons_.push_back(button);
    button->show();
  }
  LayOut();
}

void TRadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<size_t>(index)]->setChecked(true);  // reaches Select
    return;
  }
  // None: an exclusive group cannot uncheck its last button by itself.
  group_->setExclusive(false);
  for (QRadioButton* b : buttons_)
    b->setChecked(false);
  group_->setExclusive(true);
  Select(-1);
}

void TRadioGroup::Select(int index) {
  if (index == itemIndex_)
    return;
  itemIndex_ = index;
  Q_EMIT OnClick(this);
}

QRadioButton* TRadioGroup::Button(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size()))
    return nullptr;
  return buttons_[static_cast<size_t>(index)];
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  LayOut();
}

void TRadioGroup::LayOut() {
  if (buttons_.empty())
    return;
  // The items share the frame's inner area evenly, one column, each centred
  // in its share. The area comes from the style each time: it depends on the
  // title's font.
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  // A small indent keeps the circles off the frame's side lines.
  const QRect inner =
      style()
          ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this)
          .adjusted(kItemIndent, 0, 0, 0);
  const int count = static_cast<int>(buttons_.size());
  for (int i = 0; i < count; ++i) {
    const int top = inner.top() + inner.height() * i / count;
    const int bottom = inner.top() + inner.height() * (i + 1) / count;
    buttons_[static_cast<size_t>(i)]->setGeometry(inner.left(), top, inner.width(), bottom - top);
  }
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    LayOut();
}

}  // namespace zorvane

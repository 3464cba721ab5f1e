#include "controls/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace zorvane {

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
  // Below the caption the items share the height evenly, one column.
  const int top = fontMetrics().height();
  const int left = 8;
  const int step = (height() - top - 4) / static_cast<int>(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setGeometry(left, top + static_cast<int>(i) * step, width() - left - 2, step);
}

}  // namespace zorvane

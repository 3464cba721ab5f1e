// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TRadioGroup: a captioned box of radio buttons, one per item, with the
// selected item's index as ItemIndex (-1 for none). OnClick is raised when the
// selection really changes, whether the user clicks an item or code sets
// ItemIndex, so a handler bound to it keeps its setting in step either way.
//
// Items are laid out in one column, evenly spaced, inside the frame below
// the title (the inner area the style gives the box).
//
// GUI thread only.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace zorvane {

class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE setItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const { return items_; }
  // Replaces the buttons; the selection is cleared (no OnClick).
  void setItems(const QStringList& items);

  int ItemIndex() const { return itemIndex_; }
  // Selects item `index` (-1 or out of range: none). Raises OnClick when the
  // selection changes.
  void setItemIndex(int index);

  // The radio button of item `index`, for tests and accelerators.
  QRadioButton* Button(int index) const;

 Q_SIGNALS:
  void OnClick(zorvane::TRadioGroup* sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void LayOut();
  void Select(int index);

  QButtonGroup* group_;
  QStringList items_;
  std::vector<QRadioButton*> buttons_;
  int itemIndex_ = -1;
};

}  // namespace zorvane

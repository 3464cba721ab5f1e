// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: answers every modal message box as a user would, with OK,
// and records what it showed (caption, text, icon, the window it belongs to,
// the informative text)
// and whether a given window was visible at that moment. GUI thread.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace zorvane::test {

struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  bool watchedVisible;
  const QWidget* parent;  // the window it is a dialog of, or none
  QString informative;    // what the box says below its text
};

class BoxCatcher {
 public:
  BoxCatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Answer(); });
    timer_.start();
  }

  // The window whose visibility each box records.
  void Watch(QWidget* window) { watched_ = window; }
  // Called while each box is open, before it is answered; the box stays open
  // until it returns true (checked every 10 ms).
  std::function<bool()> whileOpen;

  std::vector<ShownBox> boxes;

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
      return;
    if (whileOpen && !whileOpen())
      return;
    boxes.push_back({box->windowTitle(), box->text(), box->icon(),
                     watched_ != nullptr && watched_->isVisible(), box->parentWidget(),
                     box->informativeText()});
    box->button(QMessageBox::Ok)->click();
  }

  QTimer timer_;
  QPointer<QWidget> watched_;
};

}  // namespace zorvane::test

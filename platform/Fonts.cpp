#include "platform/Fonts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace zorvane {

QFont PixelFont(const QString& family, int pixels, bool bold) {
  static const bool substituted = [] {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    return true;
  }();
  (void)substituted;
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void FitCaptions(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))
      continue;
    const QSize wanted = w->sizeHint();
    if (wanted.width() > w->width() || wanted.height() > w->height())
      w->resize(std::max(wanted.width(), w->width()), std::max(wanted.height(), w->height()));
  }
}

}  // namespace zorvane

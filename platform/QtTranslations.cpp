// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace zorvane {

QString QtTranslationsFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool InstallQtTranslations() {
  // One translator for the life of the application, installed once; it goes
  // with the application.
  static QPointer<QTranslator> translator;
  if (translator)
    return true;
  auto* candidate = new QTranslator(QCoreApplication::instance());
  // qtbase holds the widgets' and dialogs' texts.
  if (!candidate->load(QStringLiteral("qtbase_cs"), QtTranslationsFolder()) ||
      !QCoreApplication::installTranslator(candidate)) {
    delete candidate;
    return false;
  }
  translator = candidate;
  return true;
}

}  // namespace zorvane

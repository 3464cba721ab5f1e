// Program start: the application title, the credits switch and the scene
// window.

#include <QApplication>
#include <QMessageBox>
#include <cstring>

#include "app/SceneWindow.h"
#include "app/StoredTexts.h"
#include "app/TextScrambler.h"
#include "platform/ErrorBox.h"

int main(int argc, char** argv) {
  zorvane::ErrorReportingApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zorvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Zorvane"));

  zorvane::TextKeyBase = zorvane::kTextKeyBaseValue;
  // Only an exact first argument counts; case matters.
  if (argc > 1 && (std::strcmp(argv[1], "autor") == 0 || std::strcmp(argv[1], "/autor") == 0)) {
    const std::string credits = zorvane::UnscrambleText(zorvane::CreditsText);
    QMessageBox::information(
        nullptr, QStringLiteral("Information"),
        QString::fromUtf8(credits.data(), static_cast<qsizetype>(credits.size())));
  }

  zorvane::SceneWindow window;
  window.show();
  return QApplication::exec();
}

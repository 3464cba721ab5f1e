// Program start: the application title and the credits switch. The main
// window joins here once it exists.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "app/StoredTexts.h"
#include "app/TextScrambler.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zorvane"));

  zorvane::TextKeyBase = zorvane::kTextKeyBaseValue;
  // Only an exact first argument counts; case matters.
  if (argc > 1 && (std::strcmp(argv[1], "autor") == 0 || std::strcmp(argv[1], "/autor") == 0)) {
    const std::string credits = zorvane::UnscrambleText(zorvane::CreditsText);
    QMessageBox::information(
        nullptr, QStringLiteral("Information"),
        QString::fromUtf8(credits.data(), static_cast<qsizetype>(credits.size())));
  }

  std::fprintf(stderr,
               "zorvane: this build has the spectrum core only; the scene window is not built "
               "yet.\n");
  return 0;
}

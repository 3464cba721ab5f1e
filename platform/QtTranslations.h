// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's own texts in Czech, the language of the program's windows: the
// standard dialogs' labels and buttons ("Hledat v:", "Název souboru:",
// "Zrušit"), a text field's context menu, the buttons Qt names itself.
// Whatever the desktop's locale, so that no dialog mixes two languages; the
// program's own texts never pass through a translation and stay as they are.
// The numbers keep the desktop's locale.
//
// GUI thread only, after the application object exists.

#include <QString>

namespace zorvane {

// Installs Qt's Czech translations (Debian's qt6-translations-l10n) from
// Qt's translations folder. Returns false, and changes nothing, when they are
// not installed: Qt's texts then stay English.
bool InstallQtTranslations();

// Where the translations are looked for.
QString QtTranslationsFolder();

}  // namespace zorvane

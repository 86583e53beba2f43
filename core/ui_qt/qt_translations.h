#pragma once
// The programs speak Japanese whatever the desktop's locale is: Qt formats
// numbers and dates the Japanese way, and Qt's own texts (standard buttons,
// file and folder dialogs) are loaded from Qt's Japanese translations.

class QCoreApplication;
class QTranslator;

namespace kav {

// Loads Qt's Japanese translations from Qt's translations folder and installs
// them into the application; returns the translator (owned by the
// application), or nullptr when the translations are not installed.
QTranslator* InstallQtTranslations(QCoreApplication& app);

// What every program does at start: the Japanese locale as Qt's default, Qt's
// translations, and the file dialogs' type names that those translations lack.
void UseJapanese(QCoreApplication& app);

}  // namespace kav

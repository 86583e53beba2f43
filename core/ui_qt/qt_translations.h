#pragma once
// Qt's own texts (standard buttons, file and folder dialogs) in the programs'
// language: every text of the suite is Japanese, so Qt's Japanese
// translations are loaded whatever the desktop's locale is.

class QCoreApplication;
class QTranslator;

namespace kav {

// Loads Qt's Japanese translations from Qt's translations folder and installs
// them into the application; returns the translator (owned by the
// application), or nullptr when the translations are not installed.
QTranslator* InstallQtTranslations(QCoreApplication& app);

}  // namespace kav

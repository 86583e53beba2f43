#pragma once
// The rules of the small dialogs of the main window: the choices a new
// database is created with, the forced owner-password change settings, and
// the texts of the version dialog.

#include <QString>

namespace kav {

// Initial settings of a new database; every showing starts from these.
struct InitialChoices {
    bool winPassAuto = true;
    bool winPass40 = false;
    bool fixedIssuerPassword = true;
};

// The texts the version record stores for the choices.
struct VersionFlagTexts {
    QString fixedIssuerPassword;  // "1" fixed, "0" typed
    QString winPassVersion;       // "40" or "50"
};
[[nodiscard]] VersionFlagTexts VersionTextsFor(const InitialChoices& choices);

// The forced owner-password change values of the settings (1 on).
struct PwForceValues {
    bool force = true;
    bool changeNext = true;
    bool notShowAgain = false;
};

// Texts of the version dialog. fileVersion empty: the program carries no
// version, the labels keep their design texts.
struct VersionDialogTexts {
    QString appVersion;
    QString fixedIssuerPassword;
    QString winPassVersion;
};
[[nodiscard]] VersionDialogTexts VersionDialogTextsFor(const QString& fileVersion, const VersionFlagTexts& db);

}  // namespace kav

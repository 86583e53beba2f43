/*
 * Converts between the choices for a new database, the texts stored for them and the labels of the
 * version dialog.
 */
#include "app/dialog_rules.h"

namespace kav {

VersionFlagTexts VersionTextsFor(const InitialChoices& choices)
{
    return {choices.fixedIssuerPassword ? QStringLiteral("1") : QStringLiteral("0"),
            choices.winPass40 ? QStringLiteral("40") : QStringLiteral("50")};
}

VersionDialogTexts VersionDialogTextsFor(const QString& fileVersion, const VersionFlagTexts& db)
{
    if (fileVersion.isEmpty()) {
        return {QStringLiteral("Ver."), QString(), QString()};
    }
    // The default choices store "1" and "50", shown as the fixed password and the 20-digit
    // version. Other stored texts, empty included, fall to the second label of each pair.
    return {QStringLiteral("Kav Keydesk Ver.") + fileVersion,
            db.fixedIssuerPassword == QStringLiteral("1") ? QStringLiteral("自動生成(固定化)")
                                                          : QStringLiteral("ユーザー入力"),
            db.winPassVersion == QStringLiteral("50") ? QStringLiteral("通常バージョン（20桁）")
                                                      : QStringLiteral("旧バージョン（14桁）")};
}

}  // namespace kav

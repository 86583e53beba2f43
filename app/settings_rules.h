#pragma once
// The settings dialog's values, read from and stored into the open
// database's settings record, and the checks they pass first. Every text
// field is checked against the bytes of its field in code page 932 (the
// credentials in UTF-8), so nothing is cut or runs over its field.

#include "core/state/kav_records.h"

#include <QString>
#include <QStringList>
#include <array>

namespace kav {

struct SettingsValues {
    // Page "全般".
    QString showCount;
    bool multiEmgLogonPass = false;
    bool userForceDelete = false;
    bool remoteStandAlone = false;
    bool emgNeedPcName = false;
    // Page "発行 標準エリア".
    bool useSubcode = false;
    std::array<bool, kAreaCount> issueTogether{};
    // Page "発行 拡張エリア".
    QString excludeExtArea;
    QString fixedGroup;
    bool winPwNotUpdate = false;
    bool winPassAuto = false;
    bool pwForce = false;
    bool pwChangeNext = false;
    bool notShowWindow = false;
    // Page "バックアップ".
    QString backupFolder;
    QString backupUser;
    QString backupPassword;
    bool backupUserEdited = false;  // a field not edited keeps its stored bytes
    bool backupPasswordEdited = false;
    QString remoteCopyFolder;
};

// The globals and options the dialog shows besides the record.
struct SettingsGlobals {
    int shownCount = 100;  // the main window's limit item
    bool multiEmgLogonPass = false;
    bool userForceDelete = false;
    bool remoteStandAlone = false;
    QStringList excludedExtList;
};

// The values of the record and the globals. Each stored credential is
// deciphered on its own; a failure adds its message and leaves its text
// empty (the stored bytes stay untouched unless the field is edited).
[[nodiscard]] SettingsValues LoadSettingsValues(const TKavSettings& settings, const SettingsGlobals& globals,
                                                QStringList& messages);

struct SettingsCheck {
    bool ok = true;
    QString message;
    QString page;   // object name of the page to show
    QString focus;  // object name of the control to focus
};

// The fixed logon groups: no ";", in code page 932 within the field, each
// item (commas, and blanks outside double quotes, separate items) at most 20
// bytes.
[[nodiscard]] SettingsCheck ValidateSettings(const QString& fixedGroup);
// The fixed groups first, then every other text field against its field.
[[nodiscard]] SettingsCheck CheckSettingsValues(const SettingsValues& values);

// Stores the values into the record: flags, texts in code page 932, the
// edited credentials enciphered. A credential whose enciphering fails adds
// its message and its field holds zeros.
void StoreSettingsValues(const SettingsValues& values, TKavSettings& settings, QStringList& messages);

// The excluded extension-area names of a stored text (sorted, commas only).
[[nodiscard]] QStringList ExcludedExtList(const QString& text);

}  // namespace kav

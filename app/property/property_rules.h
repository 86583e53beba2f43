#pragma once
// The rules of the property dialog that do not need its widgets: captions by
// command, the items and codes of the area task combos, the bulk selection,
// panel colours, the extension-function flags, the fixed-group choice and the
// extension-file check made on showing.

#include "core/state/kav_records.h"
#include "core/state/named_codes.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kav {

// Texts of the task combos.
inline const QString kItemNone = QStringLiteral("未選択");
inline const QString kItemIssue = QStringLiteral("発行");
inline const QString kItemUpdate = QStringLiteral("更新");
inline const QString kItemDelete = QStringLiteral("削除");
inline const QString kItemInvalidate = QStringLiteral("無効化");
inline const QString kIssuedLabel = QStringLiteral("(発行済み)");
inline const QString kNotIssuedLabel = QStringLiteral("(未発行)");

// The dialog's caption and the execute button's caption.
[[nodiscard]] QString PropertyCaption(int command, bool remote, bool invalidate);
[[nodiscard]] QString ExecButtonCaption(int command, bool remote, bool invalidate);

// The code a task combo's text stores: "発行" is 301 in the card commands 300
// and 311 and the command code itself elsewhere.
[[nodiscard]] uint16_t TaskCodeForText(const QString& text, int command);

// Items, state label and preselection of an area's task combo by command and
// the area's state in the user row.
struct TaskComboSetup {
    QStringList items;
    bool issuedLabel = false;
    bool preselect = false;  // position 1 is selected and its handler runs
};
[[nodiscard]] TaskComboSetup TaskComboFor(int command, int areaState);

// The position the bulk selection b (0 none, 1 issue together, 2 update all
// issued, 3 delete all issued) gives an area's combo.
[[nodiscard]] int BulkTaskIndex(int command, bool issued, int position, int bulk, bool issueTogether);

// Panel colour of a task (RGB): delete light red, update light orange, an
// issue light blue, otherwise 0 (the window colour).
[[nodiscard]] uint32_t TaskColorRgb(uint16_t code);

// Whether the task opens the area's input: an issue or update opens it (an
// update leaves the user area closed); an issue of an area already on the
// card keeps it closed, except in 311.
[[nodiscard]] bool TaskOpensArea(uint16_t code, int area, int command, int areaState);

// The forced owner-password change choice (0 "変更しない", 1 "変更する",
// 2 "次回ログオン時に変更") a new logon area starts from.
[[nodiscard]] int PwForceIndexFromSettings(const TKavSettingsBlock& settings);

// The extension-function text: position 3 a letter or digit, position 4
// "0", "1" or "9", every other position "0" or "1".
[[nodiscard]] bool ExtFunctionsValid(const QString& text);

// The seven extension-function flags of a logon group.
struct GroupFuncFlags {
    bool logoffLimit = false;       // 0
    bool keyLogoff = false;         // 1
    bool nextDelete = false;        // 2
    QString policy;                 // 3: one character, empty for none
    bool priorityKey = false;       // 4: "1" or "9"
    bool notUseKeyWinUser = false;  // 4: "9"
    bool vemkaConfirmor = false;    // 5
    bool vemkaOnlyPass = false;     // 6
};
[[nodiscard]] GroupFuncFlags ParseGroupFunc(const QString& text);
// Exactly seven characters.
[[nodiscard]] QString GroupFuncText(const GroupFuncFlags& flags);
// The seven characters over the old text: characters after the seventh stay.
[[nodiscard]] QString MergeGroupFunc(const QString& oldText, const QString& seven);

// The file name shown for a path: the text after the last separator.
[[nodiscard]] QString FileNameOfPath(const QString& path);

// The caption suffix of mode 203 for an issued logon area, from its forced
// change mode and owner-password change date ("yyyymmdd" or empty).
[[nodiscard]] QString PwForceCaptionSuffix(int forceMode, const QString& changeDate);

// The item of the fixed group combo for a group: Latin letters compared
// without case; -1 when none matches.
[[nodiscard]] int FixedGroupIndex(const QStringList& items, const QString& group);

// The check of an extension-area file made on showing in mode 300.
struct AreaFileCheck {
    bool missing = false;   // the file does not exist
    bool excluded = false;  // its area name begins with an excluded name
    QString message;        // a refusal to show
};
[[nodiscard]] AreaFileCheck CheckAreaDataFile(const QString& path, const QStringList& excludedNames);

}  // namespace kav

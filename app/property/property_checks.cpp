/*
 * Checks the input for a user and for the card work on its areas. CheckPropertyInput runs the user
 * and password checks first, then the standard, logon and extension areas, and stops at the first
 * failure, which carries a message and often the control to focus. The checks also change their
 * input: texts are trimmed in place and a clashing area name is reset, so callers must go on with
 * the changed PropertyInput. The parts share the task array: entries 0 to 3 are the standard
 * areas, 4 the logon area and 6 to 8 the extension areas.
 */
#include "app/property/property_checks.h"

#include "app/command_table.h"
#include "app/property/property_rules.h"
#include "core/current_user/kav_current_user.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/text/name_chars.h"
#include "core/text/norlo_utils.h"

#include <algorithm>

namespace kav {
namespace {

CheckOutcome Fail(const QString& message, const QString& focus = QString())
{
    return {false, message, focus};
}

// True when an area's input has to be checked. Issuing an area that is already issued is left out
// along with nothing and delete, so kTaskIssue counts only while issued is false; kTaskUpdate
// counts either way.
bool NotCardTask(uint16_t code, bool issued)
{
    return code != kTaskNothing && code != kTaskDelete && !(code == kTaskIssue && issued);
}

// The card is one that carries fingerprints, or no card was read while the
// user row records such a card.
bool SensorCard(const PropertyInput& in)
{
    return in.cardKind == 2 || (in.cardKind == 0 && in.rowCardKind == 2);
}

}  // namespace

// Commands leave at different depths: kUserUpdate needs only a name, a new user also a free and
// storable one, and reading a registered key nothing more. The others go on to the tasks and
// passwords. An ok result therefore does not mean that passwords was filled.
CheckOutcome CheckUserInput(PropertyInput& in, CheckedPasswords& passwords)
{
    const QString nameField = QStringLiteral("Ed_KavUserName");
    in.userName = in.userName.trimmed();
    if (in.userName.isEmpty()) {
        return Fail(QStringLiteral("Kavユーザー名を入力してください。"), nameField);
    }
    if (in.command == cmd::kUserUpdate) {
        return {};
    }
    // A key that was read but is not registered brings a new user with it, so its name gets the
    // same checks as one typed for a new user.
    const bool newUser = in.command == cmd::kUserNew || in.command == cmd::kUserCopy ||
                         (in.command == cmd::kKeyRead && !in.keyRegistered);
    if (newUser) {
        if (HasRefusedNameChar(in.userName)) {
            return Fail(RefusedNameCharMessage(QStringLiteral("Kavユーザー名")), nameField);
        }
        // The converted name is thrown away; the conversion only shows that the name can be
        // encoded and fits a field of 21 bytes.
        char buffer[21] = {};
        if (!StrToAnsiBuf(kCodePageAnsi, buffer, in.userName)) {
            return Fail(UnicodeCharMessage(QStringLiteral("Kavユーザー名")));
        }
        QString message;
        if (!CheckKavUserNameFree(in.userName, message)) {
            return Fail(message, nameField);
        }
        return {};
    }
    if (in.command == cmd::kKeyRead) {
        return {};
    }
    bool deleting = false;
    bool updating = false;
    bool issuing = false;
    // The tasks fall into three groups that decide which passwords are needed further down. Any
    // code that is not named here counts as issuing.
    for (uint16_t code : in.tasks) {
        if (code == kTaskDelete) {
            deleting = true;
        } else if (code == kTaskUpdate || code == kTaskOwnerPassword) {
            updating = true;
        } else if (code != kTaskNothing) {
            issuing = true;
        }
    }
    bool fingerprintChange = false;
    if (!SensorCard(in)) {
        // A remote run is not stopped here, even with the fingerprint function on and no sensor
        // card.
        if (!in.remote && in.fingerprintChecked) {
            return Fail(QStringLiteral("指紋認証機能に未対応の認証キーに発行しようとしています。"
                                       "この認証キーを使用する場合は発行データの指紋認証機能をオフにしてください。"));
        }
    } else if (in.userHasAreaData && int(in.fingerprintChecked) != in.rowFingerprint) {
        // A changed fingerprint setting matters unless the run empties the card. That needs at
        // least one delete, with each area that has a stored id set to delete and the others to
        // delete or nothing. If areas 1 and 2 are stored and only area 1 is deleted, the change
        // still counts.
        bool allDeleted = deleting;
        for (size_t area = 0; area < in.tasks.size() && allDeleted; ++area) {
            allDeleted = in.rowIds[area] != 0 ? in.tasks[area] == kTaskDelete
                                              : (in.tasks[area] == kTaskNothing || in.tasks[area] == kTaskDelete);
        }
        fingerprintChange = !allDeleted;
    }
    const bool sameFingerprint = int(in.fingerprintChecked) == in.rowFingerprint;
    // The last condition lets a run without tasks through when the setting differs but
    // fingerprintChange stayed false for lack of a sensor card, for example when the function is
    // switched off for such a card.
    if (!deleting && !updating && !issuing && !fingerprintChange && in.command != cmd::kWriteToKey &&
        (!in.userHasAreaData || sameFingerprint)) {
        return Fail(QStringLiteral("実行対象エリアを選択してください。"));
    }
    QString message;
    if (!CheckIssuerPassword(in.issuer, message)) {
        return Fail(message, QStringLiteral("Ed_PassS1"));
    }
    // Only issuing asks for the issuer password a second time; updating and deleting do with the
    // first entry.
    if (issuing && !CheckIssuerConfirmPassword(in.issuer, in.issuerConfirm, message)) {
        return Fail(message, QStringLiteral("Ed_PassS2"));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, passwords.issuer, in.issuer)) {
        return Fail(UnicodeCharMessage(QStringLiteral("発行者パスワード")));
    }
    const bool nothing = !deleting && !updating && !issuing;
    // Two kinds of run need no owner password: writing to a key with no task set, and deleting or
    // changing the fingerprint setting with nothing else. A delete together with an update goes on
    // to the owner checks. On this way out passwords.issuer is filled and passwords.owner is left
    // as it was.
    if ((nothing && in.command == cmd::kWriteToKey) || ((deleting || fingerprintChange) && !updating && !issuing)) {
        return {};
    }
    if (!CheckOwnerPassword(in.owner, message)) {
        return Fail(message, QStringLiteral("Ed_PassH1"));
    }
    if (!CheckOwnerConfirmPassword(in.owner, in.ownerConfirm, message)) {
        return Fail(message, QStringLiteral("Ed_PassH2"));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, passwords.owner, in.ownerConfirm)) {
        return Fail(UnicodeCharMessage(QStringLiteral("所有者パスワード")));
    }
    return {};
}

CheckOutcome CheckStdAreaInput(PropertyInput& in)
{
    // toWrite takes the chosen names of the areas that will be in use after the run, onCard the
    // stored names of issued areas that are not being deleted. Other areas leave an empty entry.
    std::array<QString, 4> toWrite;
    std::array<QString, 4> onCard;
    // Both lists have to be complete before the checks start, because an area can clash with one
    // that comes after it.
    for (size_t n = 0; n < 4; ++n) {
        const PropertyStdInput& area = in.std[n];
        const bool deleted = area.taskText == kItemDelete;
        if ((area.issued && !deleted) || (!area.issued && area.taskText == kItemIssue)) {
            toWrite[n] = area.nameText;
        }
        if (area.issued && !deleted) {
            onCard[n] = area.storedName;
        }
    }
    for (size_t n = 0; n < 4; ++n) {
        PropertyStdInput& area = in.std[n];
        const uint16_t code = in.tasks[n];
        if (!NotCardTask(code, area.issued)) {
            continue;
        }
        const QString prefix = QStringLiteral("[ 標準エリア%1 ]\r\n").arg(n + 1);
        const QString nameCombo = QStringLiteral("Comb_StdArea%1").arg(n + 1);
        const QString name = area.nameText.trimmed();
        // The name is refused only if both the text and the list position say that nothing is
        // chosen.
        if ((name == kItemNone || name.isEmpty()) && area.namePosition < 1) {
            return Fail(prefix + QStringLiteral("エリア名称を選択してください。"), nameCombo);
        }
        const QString clash = prefix + QStringLiteral("既に他のエリアで同じ名称が設定されています。");
        int other = 0;
        if (!CheckStdAreaNameClash(int(n) + 1, other, area.nameText, toWrite)) {
            // Position and text are reset together so that they still agree when the administrator
            // returns to the combo.
            area.namePosition = 0;
            area.nameText = kItemNone;
            return Fail(clash, nameCombo);
        }
        if (!CheckStdAreaNameClash(int(n) + 1, other, area.nameText, onCard)) {
            // A stored name may be taken over when its holder is being updated: if area 1 holds A
            // and changes to B, area 2 can take A in the same run. If area 1 has no such task, A
            // stays taken. other is the holder's number counted from 1, so the failed check must
            // have set it.
            const PropertyStdInput& holder = in.std[size_t(other - 1)];
            if (holder.issued && holder.taskText != kItemDelete && holder.taskText != kItemUpdate) {
                area.namePosition = 0;
                area.nameText = kItemNone;
                return Fail(clash, nameCombo);
            }
        }
        area.operatorId = area.operatorId.trimmed();
        if (area.operatorId.isEmpty()) {
            return Fail(prefix + QStringLiteral("オペレータIDを入力してください。"),
                        QStringLiteral("Ed_StdOpId%1").arg(n + 1));
        }
        // Today's date still passes; only earlier ones are refused.
        if (area.date < in.today) {
            return Fail(prefix + QStringLiteral("有効な日付を入力してください。"),
                        QStringLiteral("DTPicker_Std%1").arg(n + 1));
        }
        // One key is enough, personal or shared. The message names no control because any of them
        // would do.
        if (!area.personalKey && std::none_of(area.sharedKeys.cbegin(), area.sharedKeys.cend(), [](bool b) {
                return b;
            })) {
            return Fail(prefix + QStringLiteral("一つ以上のキーを選択してください。"));
        }
    }
    return {};
}

CheckOutcome CheckLogonAreaInput(PropertyInput& in)
{
    // Without a task that needs the input, nothing is checked and nothing is trimmed either.
    if (!NotCardTask(in.tasks[4], in.logonIssued)) {
        return {};
    }
    const QString prefix = QStringLiteral("[ ログオンエリア ]\r\n");
    in.logonUser = in.logonUser.trimmed();
    if (in.logonUser.isEmpty()) {
        return Fail(prefix + QStringLiteral("ユーザー名を入力してください。"), QStringLiteral("Ed_LogonUserName"));
    }
    // The alias is trimmed for this test only; in.alias keeps the spaces it was entered with.
    if (HasRefusedNameChar(in.alias.trimmed())) {
        return Fail(prefix + RefusedNameCharMessage(QStringLiteral("別名")), QStringLiteral("Ed_LogonAlias"));
    }
    in.domain = in.domain.trimmed();
    // The combo counts only for these four commands. For others the group is taken from the edit
    // even when fixedGroupCombo is set, and the control to focus follows the same choice.
    const bool fromCombo = in.fixedGroupCombo &&
                           (in.command == cmd::kUserNew || in.command == cmd::kUserUpdate ||
                            in.command == cmd::kUserCopy || in.command == cmd::kKeyIssue);
    const QString groupFocus = fromCombo ? QStringLiteral("Comb_LogonGroup") : QStringLiteral("Ed_LogonGroup");
    const QString group = fromCombo ? in.groupComboText.trimmed() : in.group.trimmed();
    // A typed group is stored trimmed at once, even if a later check fails. The combo's text
    // reaches in.group only after both group checks, and with its spaces.
    if (!fromCombo) {
        in.group = group;
    }
    if (group.contains(u';')) {
        return Fail(prefix + QStringLiteral("グループに“;”を設定することはできません。"), groupFocus);
    }
    // The two widths are added up because they share one limit: 20 and 5 pass, 20 and 6 are
    // refused. The function text is trimmed here for measuring, as its own trimming comes later.
    if (in.format50 && DisplayWidth(group, true) + DisplayWidth(in.groupFunc.trimmed(), true) >= 26) {
        return Fail(prefix + QStringLiteral("グループと拡張機能の合計桁数が登録可能な範囲を超えています。"), groupFocus);
    }
    if (fromCombo) {
        in.group = in.groupComboText;
    }
    in.groupFunc = in.groupFunc.trimmed();
    if (in.groupFunc.contains(u';')) {
        return Fail(prefix + QStringLiteral("拡張機能はファイルからインポートする場合の先頭1文字を除いて“;”を設定することは"
                                            "できません。"),
                    QStringLiteral("Ed_LogonGroupFunc"));
    }
    if (!ExtFunctionsValid(in.groupFunc)) {
        return Fail(prefix + QStringLiteral("拡張機能の値が不正です。。"), QStringLiteral("Ed_LogonGroupFunc"));
    }
    if (in.logonDate < in.today) {
        return Fail(prefix + QStringLiteral("有効な日付を入力してください。"), QStringLiteral("DTPicker_Logon"));
    }
    // An empty password is refused only when it is entered by hand and is to be updated. It is not
    // trimmed, so spaces alone count as a password.
    if (in.winPassByHand && !in.winPassNoUpdate && in.windowsPassword.isEmpty()) {
        return Fail(prefix + QStringLiteral("Windowsパスワードを入力してください。"), QStringLiteral("Ed_WindowsPass"));
    }
    in.extCode = in.extCode.trimmed();
    if (!HasNoFullWidthChar(in.extCode, int(in.extCode.size()))) {
        return Fail(prefix + QStringLiteral("全角文字は使用できません。"), QStringLiteral("Ed_LogonExtCode"));
    }
    in.fullName = in.fullName.trimmed();
    in.comment = in.comment.trimmed();
    return {};
}

CheckOutcome CheckExtAreaInput(PropertyInput& in)
{
    for (size_t n = 0; n < 3; ++n) {
        const uint16_t code = in.tasks[6 + n];
        // Deleting, doing nothing and an update marked to leave the file alone need no path.
        // Unlike in the other areas, issuing one that is already issued is still checked.
        const bool needsFile = code != kTaskNothing && code != kTaskDelete &&
                               !(code == kTaskUpdate && in.extNotUpdate[n]);
        if (!needsFile || !in.extFiles[n].trimmed().isEmpty()) {
            continue;
        }
        const QString prefix = QStringLiteral("[ 拡張エリア%1 ]\r\n").arg(n + 1);
        // When writing to a key the failure carries no control to focus, only its own message.
        if (in.command == cmd::kWriteToKey) {
            return Fail(prefix + QStringLiteral("ファイルパスが指定されていないデータから書き出し発行を実行することは"
                                                "できません。"));
        }
        return Fail(prefix + QStringLiteral("ファイルパスを入力してください。"), QStringLiteral("Ed_Ext%1File").arg(n + 1));
    }
    return {};
}

// kUserUpdate leaves CheckUserInput after the name, but its areas are still checked here. Only
// kKeyInvalidate and kKeyRead end with the user check.
CheckOutcome CheckPropertyInput(PropertyInput& in, CheckedPasswords& passwords)
{
    CheckOutcome out = CheckUserInput(in, passwords);
    if (!out.ok || in.command == cmd::kKeyInvalidate || in.command == cmd::kKeyRead) {
        return out;
    }
    out = CheckStdAreaInput(in);
    if (out.ok) {
        out = CheckLogonAreaInput(in);
    }
    if (out.ok) {
        out = CheckExtAreaInput(in);
    }
    return out;
}

}  // namespace kav

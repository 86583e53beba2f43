/*
 * Runs the checks that stand between choosing a command and showing its dialog. PrepareCommand
 * turns CommandCode into flags and resets shared globals; CheckBeforeCommand then uses both to
 * read the user, check the card and apply the refusals, so it must run second. Results travel
 * through globals such as gUserRow, gUserIssueStatus and gCardKind as well as through the flags. A
 * failed step shows its message and returns false, and within CheckBeforeCommand it also closes
 * the card session.
 */
#include "app/command_road.h"

#include "card/areas/kav_card_checks.h"
#include "card/areas/kav_card_session.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_comma_text.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"

#include <algorithm>
#include <cstring>

namespace kav {
namespace {

// Shows the refusal, closes the card session and refuses.
bool Refuse(const QString& text)
{
    ShowCommandError(text);
    CloseKey();
    return false;
}

bool CommandChecksFixedGroup(int code)
{
    return code == cmd::kUserNew || code == cmd::kUserUpdate || code == cmd::kUserCopy || code == cmd::kKeyIssue ||
           code == cmd::kKeyInvalidate;
}

// The card in the reader against the selected user; the serial the check
// returns goes into both serial fields of the user row.
bool CheckCard()
{
    QString message;
    if (ReadMvqDfInf1(message) != 0) {
        return Refuse(message);
    }
    // The check works on a terminated copy because it can hand back a different serial; the user
    // row takes that serial only after the card has been accepted.
    char serial[17] = {};
    std::memcpy(serial, gUserRow.serialno, sizeof serial);
    serial[16] = '\0';
    const int matched = CheckKeyMatchesUser(serial, message);
    // For 310 an already registered card is accepted and just flagged; under another command the
    // same result is refused. A result of 0 that still carries a message is refused too.
    if (matched == kDbAlreadyRegistered && CommandCode == cmd::kKeyRead) {
        gKeyRegistered = true;
    } else if (matched != 0 || !message.isEmpty()) {
        return Refuse(message);
    }
    std::memcpy(gUserRow.serialno, serial, sizeof serial);
    std::memcpy(gUserRow.user_data.serialno, serial, sizeof serial);
    return true;
}

}  // namespace

void ShowCommandError(const QString& text)
{
    if (!text.isEmpty()) {
        ShowMessageBox(QString::fromLatin1(kKeydeskTitle), text, MsgIcon::Error);
    }
}

QString FoldLatin(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded) {
        // Only ASCII letters change, for example "b" (98) gives 98 - 97 + 65 = 66, "B". Full-width
        // and accented letters stay as they are, so they must match exactly.
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    return folded;
}

QStringList FixedGroupNames(const QString& fixedList)
{
    QStringList names = FromCommaText(fixedList, false);
    names.removeAll(QString());
    return names;
}

bool LogonGroupInFixedList(const QString& groupText, const QString& fixedList)
{
    // "Sales;Tokyo" is checked as "Sales" and matches a listed "SALES".
    const QString group = groupText.section(u';', 0, 0);
    if (group.isEmpty()) {
        return true;
    }
    const QString key = FoldLatin(group);
    const QStringList names = FixedGroupNames(fixedList);
    // With no names in the list nothing matches, so a non-empty group is then refused.
    return std::any_of(names.cbegin(), names.cend(), [&key](const QString& name) { return FoldLatin(name) == key; });
}

QString PendingRemoteRefusal(int code)
{
    const QString tail = QStringLiteral(
        "\r\n未確定のリモート更新データを取り消す場合は、メニュー [ リモート更新 ] の [ リモート更新データを取り消す ] "
        "から実行してください。");
    switch (code) {
        case cmd::kKeyIssue:
            return QStringLiteral("リモート更新が完了していないため発行作業を行うことができません。") + tail;
        case cmd::kKeyInvalidate:
            return QStringLiteral("リモート更新が完了していないため無効化機能は使用できません。") + tail;
        case cmd::kWriteToKey:
            return QStringLiteral("リモート更新が完了していないデータから書き出し発行を行うことはできません。") + tail;
        default:
            return QString();
    }
}

bool LoadSelectedUser(const RoadSelection& selection, const QString& userName)
{
    QString name = userName;
    if (name.isEmpty()) {
        if (!selection.selected) {
            ShowCommandError(QStringLiteral("ユーザーが選択されてないため処理を続行できません。"));
            return false;
        }
        name = selection.userName;
    }
    char buffer[21] = {};
    if (!StrToAnsiBuf(kCodePageAnsi, buffer, name)) {
        ShowCommandError(UnicodeCharMessage(QStringLiteral("Kavユーザー名")));
        return false;
    }
    QString message;
    // The query fills a local copy, so a failed lookup leaves gUserIssueStatus unchanged.
    uint16_t status = gUserIssueStatus;
    if (GetLatestIssueStatus(buffer, status, message) != kDbOk) {
        ShowCommandError(message);
        return false;
    }
    gUserIssueStatus = status;
    return true;
}

bool PrepareCommand(PreparedCommand& flags, const RoadSelection& selection, bool remoteOn)
{
    ClearCurrentUserRecords();
    gUserRowSaved = TKavUserRow{};
    flags = PrepareCommandFlags(CommandCode, selection.selected, remoteOn);
    gCompletionText = flags.completionText;
    gRemoteMode = flags.remoteMode;
    // Without a table value this step leaves the global alone, which keeps the pending state that
    // the handlers of 602 and 603 set beforehand.
    if (flags.issueStatus) {
        gUserIssueStatus = *flags.issueStatus;
    }
    // This flag is set only when a row is selected, so the refusal for a missing selection cannot
    // occur on this path.
    if (flags.loadSelectedUser) {
        if (!LoadSelectedUser(selection, QString())) {
            return false;
        }
        // Must follow the load, since it adjusts the state just read from the database.
        if (CommandCode == cmd::kKeyIssue) {
            gUserIssueStatus = IssueStatusForFirstIssue(gUserIssueStatus);
        }
    }
    return true;
}

bool CheckBeforeCommand(PreparedCommand& flags, const RoadSelection& selection)
{
    gCardKind = 0;
    QString message;
    // The user is read before the card check because CheckCard compares the card with the serial
    // in gUserRow.
    if (flags.needsUser && ReadCurrentUser(selection.userName, message) != kDbOk) {
        return Refuse(message);
    }
    // CheckCard has already shown its message and closed the session through Refuse.
    if (flags.cardCheck && !CheckCard()) {
        return false;
    }
    if (gUserIssueStatus == issue_state::kPending) {
        const QString refusal = PendingRemoteRefusal(CommandCode);
        if (!refusal.isEmpty()) {
            // The caller refreshes by this flag even after a refusal: 303 and 311 skip the
            // refresh, while 300 keeps it.
            if (CommandCode != cmd::kKeyIssue) {
                flags.refresh = false;
            }
            return Refuse(refusal);
        }
    }
    if (CommandCode == cmd::kKeyRead && !ReadAllAreaNames(message)) {
        return Refuse(message);
    }
    if (gFixedGroupSet && CommandChecksFixedGroup(CommandCode)) {
        const QString group = AnsiBufToStr(kCodePageAnsi, gLogonRow.group);
        const QString fixed = AnsiBufToStr(kCodePageAnsi, gSettings.stored.fixedGroupNames);
        if (!LogonGroupInFixedList(group, fixed)) {
            return Refuse(
                QStringLiteral("ログオンエリアのグループが固定化グループ名と異なるため、処理を継続できません。"));
        }
    }
    // Success ends the session as well, so the dialog starts with the card closed.
    CloseKey();
    return true;
}

}  // namespace kav

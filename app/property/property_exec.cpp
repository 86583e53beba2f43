/*
 * Turns the property dialog's data into the global user and area rows, carries out the chosen
 * tasks on the card, and writes the rows to the database. RunPropertyCommand drives it:
 * CollectPropertyData fills gUserRow, the area rows and gAreaTaskCodes, the card work and
 * FingerprintCardStep follow for a card command, and WriteCurrentUser comes last, so that the
 * register records what the card took. gUserRowSaved is the row to fall back on when a run ends
 * with a message. If the card was changed but the database write failed, the rows travel in
 * PropertyRun::unrecorded, and RecordUnrecordedRun writes them later without touching the card.
 */
#include "app/property/property_exec.h"

#include "app/command_table.h"
#include "app/property/property_rules.h"
#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_area_slots.h"
#include "card/areas/kav_card_checks.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/driver/kav_carvo.h"
#include "card/driver/kav_result_run.h"
#include "card/records/kav_carvo_state.h"
#include "card/remote_file/kav_remote_leftovers.h"
#include "card/areas/kav_mvqa.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace kav {
namespace {

const QString kStdPrefix = QStringLiteral("[ 標準エリア%1 ]\r\n");
const QString kLogonPrefix = QStringLiteral("[ ログオンエリア ]\r\n");
const QString kExecButton = QStringLiteral("実行");

// Serves as a probe: the callers drop the converted buffer and hand the QString itself to the row
// setters. The size of the buffer is the size the text is tried against, and a failure names the
// field in the message.
bool Fits(std::span<char> buffer, const QString& text, const QString& field, QString& message)
{
    if (StrToAnsiBuf(kCodePageAnsi, buffer, text)) {
        return true;
    }
    message = UnicodeCharMessage(field);
    return false;
}

// Eight digits and the terminator fill the nine bytes. A date that cannot be converted gives an
// empty string instead of an error, so the callers pass on an empty date.
QString Ymd(const QDate& date)
{
    char buffer[9] = {};
    return DateToYmdBuf(buffer, date) ? QString::fromLatin1(buffer) : QString();
}

// The length is capped at 16, so a serial that fills the field without a terminator is still read
// within the array.
QString SerialOf(const char (&serial)[17])
{
    return QString::fromLatin1(serial, int(qstrnlen(serial, 16)));
}

// Gives an area that stays on the card the owner-password task while other areas are written. It
// needs a row (areaId not 0) and state 4 or 5; issue, update and delete keep their own task. For
// example, an area in state 4 with kTaskNothing becomes kTaskOwnerPassword, while one in state 4
// with kTaskDelete is left alone.
void SetAreaStavoMenu(int32_t areaId, uint16_t state, bool isLogon, uint16_t& code)
{
    if (areaId == 0 || (state != 4 && state != 5)) {
        return;
    }
    if (code == kTaskIssue || code == kTaskUpdate || code == kTaskDelete) {
        return;
    }
    code = kTaskOwnerPassword;
    // Looks at the force setting in the logon row as it was read, before CollectLogonArea sets
    // that row from the dialog.
    if (isLogon && (gLogonRow.logon_data.ownerPwForce == 1 || gLogonRow.logon_data.ownerPwForce == 2)) {
        gLogonForcedChange = true;
    }
}

// Checks one standard area's texts and sets its row. n counts from 0, while the message prefix and
// SetStdAreaRow count from 1. Relies on gUserRow.areas[n].update being settled already, since it
// decides whether the row is set as an update.
bool CollectStdArea(const PropertyData& data, int n, QString& message)
{
    const PropertyStdData& area = data.std[size_t(n)];
    gStdPersonalKey[size_t(n)] = area.personalKey;
    char name[17] = {};
    if (!Fits(name, area.name, kStdPrefix.arg(n + 1) + QStringLiteral("エリア名称"), message)) {
        return false;
    }
    int32_t nameId = 0;
    QString subcode;
    int index = 0;
    FindAreaName(area.name, nameId, subcode, index);
    char operatorId[9] = {};
    if (!Fits(operatorId, area.operatorId, kStdPrefix.arg(n + 1) + QStringLiteral("オペレータID"), message)) {
        return false;
    }
    // Success is read from the message being empty afterwards, so a text left in it by an earlier
    // step would look like a failure of this one.
    message.clear();
    SetStdAreaRow(gAreaTaskCodes[size_t(n)], gUserRow.areas[n].update == 1, n + 1, nameId, area.name, subcode,
                  area.operatorId, Ymd(area.date), BoolsToFlagText(area.sharedKeys), area.personalKey, message);
    return message.isEmpty();
}

// Settles the password globals, checks the group and the texts, then sets the logon row. The
// globals are set before the checks, so a refused run leaves them changed; CollectPropertyData
// resets the two force flags at its start, but not gWinPassAuto.
bool CollectLogonArea(const PropertyData& data, QString& message)
{
    const PropertyLogonData& logon = data.logon;
    const uint16_t code = gAreaTaskCodes[kAreaLogon];
    const std::initializer_list<uint16_t> writes{201, 202, 205, kTaskIssue, kTaskUpdate, kTaskRead, kTaskClear};
    // With another task, or when the Windows password is not to be updated, gWinPassAuto keeps the
    // value it had.
    if (!logon.winPassNoUpdate && std::find(writes.begin(), writes.end(), code) != writes.end()) {
        gWinPassAuto = logon.winPassAuto;
    }
    // A pwForce of 1 sets the first flag alone, 2 sets both, and other values set neither.
    gOwnerPwForce = logon.pwForce == 1 || logon.pwForce == 2;
    gOwnerPwForceNext = logon.pwForce == 2;
    const QString funcs = logon.groupFunc.trimmed();
    const QString group = funcs.isEmpty() ? logon.group : logon.group + u';' + funcs;
    // Measured in code-page-932 bytes before it is converted: too long is refused, never cut.
    const std::optional<QByteArray> groupBytes = EncodeCodePage(group, kCodePageAnsi);
    if (!groupBytes) {
        message = UnicodeCharMessage(kLogonPrefix + QStringLiteral("グループ"));
        return false;
    }
    // The limit covers the group, the semicolon and the functions together. Ten double-byte
    // characters (20 bytes), the semicolon and 11 ASCII characters make 32 and pass; one more
    // character is refused.
    if (groupBytes->size() > 32) {
        message = kLogonPrefix + QStringLiteral("グループと拡張機能の合計桁数が登録可能な範囲を超えています。");
        return false;
    }
    // Holds a reference to the text, not a copy, so the table must not outlive the PropertyData it
    // points into.
    struct Field {
        const QString& text;
        int size;
        const char* name;
    };
    const Field fields[] = {
        {logon.userName, 21, "ユーザー名"}, {logon.alias, 17, "別名"},     {logon.windowsPassword, 21, "Windowsパスワード"},
        {logon.fullName, 49, "フルネーム"}, {logon.comment, 49, "コメント"}, {logon.domain, 16, "ドメイン"},
    };
    for (const Field& field : fields) {
        // One buffer serves all six fields, with the span cutting it to each field's size. It has
        // to be as large as the largest size in the table, 49.
        char buffer[49] = {};
        if (!Fits(std::span<char>(buffer, size_t(field.size)), field.text,
                  kLogonPrefix + QString::fromUtf8(field.name), message)) {
            return false;
        }
    }
    QString extCode;
    // The extension code is checked and passed on only with an automatic Windows password;
    // otherwise the row gets an empty code, whatever the dialog holds.
    if (logon.winPassAuto) {
        char buffer[5] = {};
        if (!Fits(buffer, logon.extCode, kLogonPrefix + QStringLiteral("PW拡張コード"), message)) {
            return false;
        }
        extCode = logon.extCode;
    }
    QString expiry = Ymd(logon.date);
    // One bit for each option: lock 1, logoff 2, removable 4. Lock and removable together give 5.
    const int32_t function = (logon.lock ? 1 : 0) + (logon.logoff ? 2 : 0) + (logon.removable ? 4 : 0);
    message.clear();
    SetLogonAreaRow(code, gUserRow.areas[kAreaLogon].update == 1, logon.userName, logon.alias, logon.windowsPassword,
                    logon.fullName, logon.comment, logon.domain, group, expiry, extCode, function, message);
    return message.isEmpty();
}

// Something is deleted and every area either has no row and no task or is deleted.
bool EverythingDeleted()
{
    // Without this flag a user with no rows and no tasks would pass the loop and count as deleted.
    bool deleted = false;
    for (int area = 0; area < kAreaCount; ++area) {
        const uint16_t code = gAreaTaskCodes[size_t(area)];
        if (code == kTaskDelete) {
            deleted = true;
        } else if (!(gUserRow.areas[area].auto_ == 0 && code == kTaskNothing)) {
            return false;
        }
    }
    return deleted;
}

// What clearing the card for a write (311) found and did, area by area.
struct CardClearing {
    bool started = false;                    // a deletion was tried on the card
    std::array<bool, kAreaCount> held{};     // the card held the area
    std::array<bool, kAreaCount> removed{};  // the clearing deleted it
};

// Command 311 deletes every area in use on the card before the areas are
// written again. Runs on the collected rows, which it puts back afterwards.
bool ClearCardForWrite(const CheckedPasswords& passwords, CardClearing& clearing, QString& message)
{
    // The deletion works through the same globals that hold the collected data, so the user row,
    // the name rows, the extension rows and the tasks are copied first. They are put back on
    // success and on failure alike, because the caller goes on with them in both cases.
    const TKavUserRow user = gUserRow;
    TKavAreaNameRow names[kStdAreaCount];
    std::memcpy(names, gStdAreaNameRows, sizeof names);
    TKavExtRow exts[kExtAreaCount];
    std::memcpy(exts, gExtRows, sizeof exts);
    const auto tasks = gAreaTaskCodes;
    gAreaTaskCodes.fill(kTaskNothing);
    bool ok = ReadAllAreaNames(message);
    if (ok) {
        // Makes an area look like a row to be cleared, whether or not the register knows it: the
        // card's content decides what is deleted, not the user row.
        const auto mark = [&clearing](int area) {
            gUserRow.areas[area].update = 1;
            gUserRow.areas[area].status = 6;
            gAreaTaskCodes[size_t(area)] = kTaskClear;
            clearing.held[size_t(area)] = true;
        };
        for (int n = 0; n < kStdAreaCount; ++n) {
            // The name is a fixed-width field that may lack a terminator, hence the bounded
            // length. A field of blanks counts as an area not in use.
            if (!QByteArrayView(gCardAreaNames[n], qstrnlen(gCardAreaNames[n], kAreaNameField)).trimmed().isEmpty()) {
                mark(n);
            }
        }
        // The logon area and the user area are recognised by a bit instead of a name. Kind 999
        // counts both as issued without looking at the bits; kinds 1 and 2 go by issuedBits, where
        // 0x20 alone marks just the user area; other kinds mark neither.
        const auto issuedBit = [](uint16_t bit) {
            return gCardKind == 999 || ((gCardKind == 1 || gCardKind == 2) && (gDfInf1.issuedBits & bit) != 0);
        };
        if (issuedBit(0x10)) {
            mark(kAreaLogon);
        }
        if (issuedBit(0x20)) {
            mark(kAreaUArea);
        }
        for (int n = 0; n < kExtAreaCount; ++n) {
            const char* name = gCardAreaNames[5 + n];
            if (!QByteArrayView(name, qstrnlen(name, kAreaNameField)).trimmed().isEmpty()) {
                mark(kAreaExt1 + n);
            }
        }
        TKavResult result;
        uint8_t stopped = 0;
        // Set before the call, so that a deletion that fails halfway still counts as tried and the
        // caller brings the register in line with the card.
        clearing.started = true;
        ok = ExecKeyProcess(stopped, passwords.issuer, passwords.issuer, passwords.owner, result, message) &&
             stopped == 0;
        // Taken also after a failure, since areas deleted before it are gone from the card. It has
        // to happen here, before the caller starts the run that writes the areas and has outcomes
        // of its own.
        for (int area = 0; area < kAreaCount; ++area) {
            clearing.removed[size_t(area)] = clearing.held[size_t(area)] && AreaWentThrough(area);
        }
    }
    std::memcpy(gStdAreaNameRows, names, sizeof names);
    std::memcpy(gExtRows, exts, sizeof exts);
    gUserRow = user;
    gAreaTaskCodes = tasks;
    return ok;
}

// After a write to the card (311) the register records each area as the card
// now holds it: an area the clearing deleted and the run did not write again
// is registered data that is not on the card, also when its write failed.
// The names of those areas that the register or the card had before.
QStringList FollowClearedCard(const CardClearing& clearing, const std::array<bool, kAreaCount>& written)
{
    QStringList lost;
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        const size_t i = size_t(area);
        // Skips an area without a row, one that the run wrote again, and one that is still on the
        // card because its deletion failed. For those the status in the row can stand.
        if (slot.auto_ == 0 || written[i] || (clearing.held[i] && !clearing.removed[i])) {
            continue;
        }
        const uint16_t before = gUserRowSaved.areas[area].status;
        // Names an area if the card held it or the saved row had it as issued or updated. An area
        // that was new in this run and failed is not a loss, though its status is still corrected
        // below.
        if (clearing.held[i] || before == kSlotIssue || before == kSlotUpdate) {
            lost << ResultAreaName(area);
        }
        // These two statuses would claim that the area is on the card. For example, an area that
        // was cleared and whose rewriting failed goes from kSlotUpdate to kSlotChanged; a new row
        // during a first issue becomes kSlotInsert.
        if (slot.status == kSlotIssue || slot.status == kSlotUpdate) {
            slot.status = slot.update == 1 && gUserIssueStatus == issue_state::kFirst ? kSlotInsert : kSlotChanged;
        }
    }
    return lost;
}

// Whether the written user row records each area as on the card.
std::array<bool, kAreaCount> RecordedOnCard()
{
    // Meant to be asked after the database write: a new area has auto_ 0 until the write gives it
    // an id, and would be left out before that.
    std::array<bool, kAreaCount> onCard{};
    for (int area = 0; area < kAreaCount; ++area) {
        const TKavAreaSlot& slot = gUserRow.areas[area];
        onCard[size_t(area)] = slot.auto_ != 0 && (slot.status == 4 || slot.status == 5);
    }
    return onCard;
}

}  // namespace

// One object for the whole process, empty until something is stored through the returned
// reference. Callers share it, so a change made by one is seen by the next.
CheckedPasswords& LastPasswords()
{
    static CheckedPasswords passwords;
    return passwords;
}

// Prepares the global rows for another execute in the same dialog. After a successful new or
// copied user they are emptied for the next user; after a failure they go back to what they were
// before the run; otherwise they stay. Returns false, with the message, only when reading the user
// again fails.
bool ResetRowsForRepeat(bool lastSucceeded, bool lastFailed, QString& message)
{
    const bool newUser = CommandCode == cmd::kUserNew || CommandCode == cmd::kUserCopy;
    if (lastSucceeded && newUser) {
        ClearCurrentUserRecords();
        gUserRowSaved = TKavUserRow{};
        return true;
    }
    // A card's data read back are in the dialog, not in the database: the
    // register's row of the name is the one they are to replace.
    if (!lastFailed || CommandCode == cmd::kKeyRead) {
        return true;
    }
    // A new user, or a saved row without a name, has nothing in the database to read again by
    // name. The saved row is put back with blank area slots instead.
    if (newUser || gUserRowSaved.kav_username[0] == '\0') {
        gUserRow = gUserRowSaved;
        for (TKavAreaSlot& slot : gUserRow.areas) {
            slot = TKavAreaSlot{};
        }
        return true;
    }
    // A remote run writes pending rows of its own: its user is read again from
    // the rows it was read from, as the dialog opened on them.
    const uint16_t state = gUserIssueStatus;
    if (state == issue_state::kPending) {
        gUserIssueStatus = uint16_t(gUserRowSaved.issue_status);
    }
    const int rc = ReadCurrentUser(AnsiBufToStr(kCodePageAnsi, gUserRowSaved.kav_username), message);
    // Put back whether or not the read succeeded, since the borrowed status was for that read
    // alone.
    gUserIssueStatus = state;
    return rc == 0;
}

// Has to be asked before CollectPropertyData, which can set key_status to kEmpty when everything
// is deleted; asked after that, a deletion would pass for a first issue. RunPropertyCommand
// therefore takes the answer as a parameter.
bool IsFirstIssue()
{
    return gUserRow.key_status == key_state::kNone || gUserRow.key_status == key_state::kEmpty ||
           (CommandCode == cmd::kKeyRead && !gKeyRegistered) || (gKeyRegistered && gRegisteredUserEmpty);
}

// Moves the dialog's data into the global rows in a fixed order: tasks are rewritten first, then
// the user row, then the area slots, and last the area rows that depend on those slots. A return
// of false ends the run. The message is then empty if the user declined the question, so false
// must not be taken to come with a text.
bool CollectPropertyData(const PropertyData& data, char (&serial)[17], QString& message, const PropertyHooks& hooks)
{
    gStdPersonalKey = {};
    gOwnerPwForce = gOwnerPwForceNext = gLogonForcedChange = false;
    // The whole field is zeroed first, so a shorter remark leaves no tail of the previous one. The
    // copy itself adds no terminator and is bounded by the 128 characters kept.
    std::fill(std::begin(gUserRow.user_data.remark), std::end(gUserRow.user_data.remark), u'\0');
    const std::u16string remark = data.remark.left(128).toStdU16String();
    std::copy(remark.begin(), remark.end(), gUserRow.user_data.remark);

    for (int n = 0; n < kExtAreaCount; ++n) {
        uint16_t& code = gAreaTaskCodes[size_t(kAreaExt1 + n)];
        // An extension area whose file is not to be updated keeps its content and takes just the
        // owner password. The run still counts as writing below, because that task is among the
        // writing ones.
        if (code == kTaskUpdate && data.extNotUpdate[size_t(n)]) {
            code = kTaskOwnerPassword;
        }
    }
    const auto has = [](std::initializer_list<uint16_t> codes) {
        return std::any_of(gAreaTaskCodes.cbegin(), gAreaTaskCodes.cend(), [&codes](uint16_t code) {
            return std::find(codes.begin(), codes.end(), code) != codes.end();
        });
    };
    const bool writes = has({kTaskIssue, kTaskUpdate, kTaskIssuerPassword, kTaskOwnerPassword});
    const bool deletes = has({kTaskDelete});
    // A write takes precedence over the deletion question: with one area updated and the others
    // deleted, nothing is asked. The user is asked only when no area is written and each area that
    // has a row is deleted.
    if (writes && gUserRow.key_status != key_state::kNone) {
        for (int area = 0; area < kAreaCount; ++area) {
            SetAreaStavoMenu(gUserRow.areas[area].auto_, gUserRow.areas[area].status, area == kAreaLogon,
                             gAreaTaskCodes[size_t(area)]);
        }
    } else if (deletes && gUserRow.key_status != key_state::kNone) {
        bool allDeleted = true;
        for (int area = 0; area < kAreaCount; ++area) {
            if (gUserRow.areas[area].auto_ != 0 && gAreaTaskCodes[size_t(area)] != kTaskDelete) {
                allDeleted = false;
            }
        }
        if (allDeleted &&
            ShowMessageBox(QString::fromLatin1(kKeydeskTitle), QStringLiteral("発行済みのエリアをすべて削除しますか？"),
                           MsgIcon::Question, MsgOk | MsgCancel, MsgCancel) != MsgOk) {
            message.clear();
            return false;
        }
    }
    if (CommandCode == cmd::kUserCopy) {
        // The copy is a user of its own: its area rows are new rows, never
        // the source user's.
        for (TKavAreaSlot& slot : gUserRow.areas) {
            slot.auto_ = 0;
        }
        for (TKavStdRow& row : gStdRows) {
            row.std_auto = 0;
        }
        gLogonRow.logon_auto = 0;
        gUAreaRow.uarea_auto = 0;
        for (TKavExtRow& row : gExtRows) {
            row.ext_auto = 0;
        }
    }
    if (gRemoteMode) {
        // The hook gets the serial buffer by reference and runs before SetUserRowForOp, which
        // takes the serial from that buffer. Remote mode without a hook ends the run.
        if (!hooks.startRemote || !hooks.startRemote(serial, message)) {
            return false;
        }
    }
    QString name = AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username);
    // Commands that create or replace a user take the name from the dialog. An issue does so only
    // if the row has no name yet, and the remaining commands keep the row's name.
    switch (CommandCode) {
        case cmd::kUserNew:
        case cmd::kUserCopy:
        case cmd::kKeyRead:
        case cmd::kWriteToKey:
            name = data.userNameField;
            break;
        case cmd::kKeyIssue:
            if (name.isEmpty()) {
                name = data.userNameField;
            }
            break;
        default:
            break;
    }
    if (!SetUserRowForOp(name, SerialOf(serial), message)) {
        return false;
    }
    if (deletes && EverythingDeleted()) {
        // In remote mode the key is marked for a later invalidation instead of empty. Locally,
        // kEmpty is also what makes FingerprintCardStep reset the card.
        gUserRow.key_status = gRemoteMode ? key_state::kPendingInvalidate : key_state::kEmpty;
    }
    gUserRow.user_data.fingerprint = data.fingerprint ? 1 : 0;
    // With another card kind the kind already stored in the row stays.
    if (gCardKind == 1 || gCardKind == 2 || gCardKind == 999) {
        gUserRow.user_data.cardKind = gCardKind;
    }
    if ((CommandCode == cmd::kKeyIssue || CommandCode == cmd::kWriteToKey) && data.fingerprint &&
        (gRemoteMode ? gUserRow.user_data.cardKind != 2 : gCardKind != 2)) {
        message = QStringLiteral("指紋認証機能に未対応の認証キーに発行しようとしています。"
                                 "この認証キーを使用する場合は発行データの指紋認証機能をオフにしてください。");
        return false;
    }
    if (!data.issuerField.isEmpty()) {
        QString hex;
        // A failing QDV ends the run: no check value of an earlier password stays.
        std::memset(gUserRow.user_data.issuerPwCheck, 0, sizeof gUserRow.user_data.issuerPwCheck);
        if (!QdvCipherHex(data.issuerField, hex, message)) {
            return false;
        }
        std::memcpy(gUserRow.user_data.issuerPwCheck, hex.toLatin1().constData(), 16);
    }
    // The slots are settled before the area rows, because the calls below pass on whether
    // slot.update is 1.
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    message.clear();
    for (int n = 0; n < kStdAreaCount; ++n) {
        if (!CollectStdArea(data, n, message)) {
            return false;
        }
    }
    if (!CollectLogonArea(data, message)) {
        return false;
    }
    QString failure;
    // A return of false without a text is not treated as a failure, here and for the extension
    // areas below; the collection goes on.
    if (!SetUserAreaRow(gAreaTaskCodes[kAreaUArea], gUserRow.areas[kAreaUArea].update == 1, data.uareaPath, failure) &&
        !failure.isEmpty()) {
        message = failure;
        return false;
    }
    for (int n = 0; n < kExtAreaCount; ++n) {
        QString areaName = AnsiBufToStr(kCodePageAnsi, gExtRows[n].areaname);
        failure.clear();
        if (!SetExtAreaRow(gAreaTaskCodes[size_t(kAreaExt1 + n)], gUserRow.areas[kAreaExt1 + n].update == 1, n + 1,
                           data.extPaths[size_t(n)], areaName, failure) &&
            !failure.isEmpty()) {
            message = failure;
            return false;
        }
    }
    return true;
}

// Writes the format and fingerprint information that goes with the areas just run. Returns 0 on
// success or when there is nothing to do; the caller takes any other value as a failure with its
// message.
int FingerprintCardStep(const CheckedPasswords& passwords, bool firstIssue, bool cardWasEmpty, QString& message)
{
    // Only an area that the driver ran and that succeeded counts: an empty
    // result entry is also left by an area the run never reached.
    const bool areaWent = AnyUpdatedAreaWentThrough();
    const bool changed = gUserRow.user_data.fingerprint != int16_t(gFingerprintAtStart);
    // Nothing is written if the fingerprint setting is as it was at the start, no updated area
    // went through and the command is not a write to the key.
    if (!changed && CommandCode != cmd::kWriteToKey && !areaWent) {
        return 0;
    }
    const bool sensor = gCardKind == 2;
    const bool noData = GetAreaSetState(gUserRow) == 0;
    // Tested before the first-issue case, since a card that ends up without data is to be reset
    // even if it had never been issued.
    if (gUserRow.key_status == key_state::kEmpty || (CommandCode == cmd::kWriteToKey && noData && !changed)) {
        return sensor ? MvqInitialize(passwords.issuer, message) : MvqWriteFormatInfo2(message);
    }
    if (firstIssue || cardWasEmpty) {
        return sensor ? MvqFirstWrite(passwords.issuer, message) : MvqWriteFormatInfo(message);
    }
    // Cards without the sensor get the same call as on a first issue; the distinction matters for
    // kind 2 alone.
    return sensor ? MvqWritePasswordAndDfInf1(passwords.issuer, passwords.issuer, message)
                  : MvqWriteFormatInfo(message);
}

// Repeats just the database write of a run whose card work is already done. If it fails again, the
// same rows are handed back in the result, so that it can be tried once more.
PropertyRun RecordUnrecordedRun(const UnrecordedRun& unrecorded)
{
    PropertyRun run;
    QString dbMessage;
    if (WriteCurrentUserAgain(unrecorded.rows, dbMessage) != 0) {
        run.message = RecordAgainMessage(dbMessage, kExecButton);
        run.unrecorded = unrecorded;
        gUserRow = gUserRowSaved;
        return run;
    }
    run.onCard = RecordedOnCard();
    // The recorded row becomes the one to fall back on, so a later failing run does not return to
    // the state before this one.
    gUserRowSaved = gUserRow;
    run.aborted = unrecorded.aborted;
    run.fingerprintFailed = unrecorded.fingerprintFailed;
    if (run.aborted) {
        run.message = StoppedRunMessage();
    }
    run.stoppedEarly = false;
    return run;
}

// Executes the command once and reports the outcome. For a card command hooks.cardWork must be
// set, as it is called without a test. A failing database write comes after the card work, which
// cannot be taken back, and is answered by keeping the rows.
PropertyRun RunPropertyCommand(const PropertyData& data, const CheckedPasswords& passwords, bool firstIssue,
                               const PropertyHooks& hooks)
{
    PropertyRun run;
    char serial[17] = {};
    (void)StrToAnsiBuf(kCodePageAnsi, serial, data.serialField.trimmed());  // a serial is ASCII or empty
    CardClearing clearing;
    const bool cardCommand = CommandCode == cmd::kKeyIssue || CommandCode == cmd::kKeyInvalidate ||
                             CommandCode == cmd::kWriteToKey;
    const bool writeToKey = CommandCode == cmd::kWriteToKey && !gRemoteMode;
    // Collecting the data rewrites the tasks in place; the dialog's choices
    // stay what it shows, for the next execute of a refused or cancelled run.
    const auto chosenTasks = gAreaTaskCodes;
    // Each return below goes through here, so the tasks are restored and the key is closed however
    // the run ends. A message also puts the saved user row back.
    const auto end = [&run, &chosenTasks]() -> PropertyRun& {
        if (!run.message.isEmpty()) {
            gUserRow = gUserRowSaved;
        }
        gAreaTaskCodes = chosenTasks;
        CloseKey();
        return run;
    };
    const auto cardIsTheUsers = [&data, &run] {
        char cardSerial[17] = {};
        if (!ReadKeySerial(cardSerial, run.message)) {
            return false;
        }
        if (SerialOf(cardSerial) != data.serialField.trimmed()) {
            run.message = QStringLiteral("選択したKavユーザーと認証キーの情報が異なります。");
            return false;
        }
        return true;
    };
    // Writing to the card deletes its areas first: the card, the dialog's
    // data, the area files and the keys are all checked before that.
    if (writeToKey && !cardIsTheUsers()) {
        run.aborted = true;
        return end();
    }
    if (!CollectPropertyData(data, serial, run.message, hooks)) {
        return end();
    }
    std::array<bool, kAreaCount> written{};
    if (cardCommand) {
        if (!gRemoteMode) {
            // Asked again for a write to the key, because the data was collected since the first
            // check; for the other card commands this is the first check.
            if (!cardIsTheUsers()) {
                return end();
            }
        } else if (!SettleRemoteLeftoversBeforeCommand(run.message)) {
            return end();
        }
        hooks.cardWork(true);
        uint8_t aborted = 0;
        TKavResult result;
        bool ran = false;
        if (writeToKey) {
            ran = PrepareRunRecords(passwords.issuer, passwords.issuer, passwords.owner, result, run.message);
            if (ran) {
                // Taken before the clearing, which runs ExecKeyProcess with tasks of its own.
                // Restore then brings back the prepared state for RunPreparedAreas; without it the
                // areas would run on what the clearing left behind.
                const PreparedRun prepared;
                if (ClearCardForWrite(passwords, clearing, run.message)) {
                    prepared.Restore();
                    ran = RunPreparedAreas(aborted);
                    for (int area = 0; area < kAreaCount; ++area) {
                        written[size_t(area)] = AreaWentThrough(area);
                    }
                } else {
                    // Nothing was written: only the area whose deletion failed is named.
                    std::replace(gAreaOutcomes.begin(), gAreaOutcomes.end(), AreaOutcome::Succeeded,
                                 AreaOutcome::NotRun);
                    aborted = 1;
                    // If the names could not be read, no deletion was tried and the run ends
                    // without a database write. Once a deletion was tried, the run goes on, so
                    // that the register follows whatever is gone from the card.
                    ran = clearing.started;
                }
            }
        } else {
            ran = ExecKeyProcess(aborted, passwords.issuer, passwords.issuer, passwords.owner, result, run.message);
        }
        run.aborted = aborted != 0;
        // Once an area was deleted, the shortcut below must not apply even if nothing was written:
        // the card has changed and the register has to say so.
        const bool cleared = std::find(clearing.removed.begin(), clearing.removed.end(), true) != clearing.removed.end();
        if (ran && run.aborted && firstIssue && !gRemoteMode && !cleared && !AnyUpdatedAreaWentThrough()) {
            // Nothing is on the card: the user stays as it was, never issued.
            hooks.cardWork(false);
            run.message = NothingIssuedMessage();
            return end();
        }
        // A card on which the clearing found no area is treated like a first issue by the
        // fingerprint step, even if the user was issued before.
        const bool cardWasEmpty = clearing.started && !cleared &&
                                  std::find(clearing.held.begin(), clearing.held.end(), true) == clearing.held.end();
        if (ran && !gRemoteMode) {
            QString fpMessage;
            // A failure here does not end the run: the areas are already on the card and still
            // have to be recorded.
            if (FingerprintCardStep(passwords, firstIssue, cardWasEmpty, fpMessage) != 0) {
                run.fingerprintFailed = true;
                run.message = fpMessage;
            }
        }
        // The card did not take the new setting, so the row goes back to the old one before it is
        // written to the database.
        if (run.fingerprintFailed && gUserRow.user_data.fingerprint != int16_t(gFingerprintAtStart)) {
            gUserRow.user_data.fingerprint = int16_t(gFingerprintAtStart);
        }
        hooks.cardWork(false);
        if (!ran) {
            return end();
        }
    }
    const QStringList lost = clearing.started ? FollowClearedCard(clearing, written) : QStringList();
    QString dbMessage;
    UnrecordedRun rows{{}, run.aborted, run.fingerprintFailed};
    LoadCurrentUserRecords(rows.rows);  // as they were before the write gave them ids
    if (WriteCurrentUser(dbMessage, hooks.writeAlongside) != 0) {
        // The rows are kept for RecordUnrecordedRun only if the card really changed, by an area
        // written or an area lost. Otherwise the database message is enough and the command can
        // simply be executed again.
        const bool cardWritten = cardCommand && !gRemoteMode && (AnyUpdatedAreaWentThrough() || !lost.isEmpty());
        run.message = cardWritten ? RecordAgainMessage(dbMessage, kExecButton, lost) : dbMessage;
        if (cardWritten) {
            run.unrecorded = rows;
        }
        return end();
    }
    run.onCard = RecordedOnCard();
    // Leaves a fingerprint message in place instead of replacing it with the general one about the
    // stopped run.
    if (cardCommand && run.aborted && !gRemoteMode && run.message.isEmpty()) {
        // The result list showed the areas; the user and the card go with the area that failed.
        run.message = StoppedRunMessage(lost);
    }
    // The fingerprint step's failure is shown, but the database holds the run.
    run.stoppedEarly = false;
    return end();
}

}  // namespace kav

#include "card/driver/kav_update_pass.h"

#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_area_undo.h"
#include "card/areas/kav_mvqa.h"
#include "card/driver/kav_area_routines.h"
#include "card/driver/kav_result_run.h"
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

#include <QDate>
#include <vector>

namespace kav {
namespace {

bool Fail(PassField field, const QString& text, PassField& focus, QString& message)
{
    focus = field;
    message = text;
    return false;
}

// An area whose issuer password a stopped change could not put back.
struct NotPutBack {
    QByteArray serial;  // of the card
    int area = 0;
    QByteArray holds;  // the issuer password the area was left with
    QByteArray had;    // the one it had before, which the register records
};

std::vector<NotPutBack>& NotPutBackAreas()
{
    static std::vector<NotPutBack> areas;
    return areas;
}

// Changes the area's issuer password from `holds` to `had` (the owner
// password set to `owner`); gResult keeps what it held.
bool PutBack(int area, const QByteArray& holds, const QByteArray& had, const QByteArray& owner)
{
    const TKavResult kept = gResult;
    const bool done = ChangeAreaPasswords(area, holds, had, owner) == 0;
    gResult = kept;
    return done;
}

QString NotPutBackLines(const QStringList& areas)
{
    if (areas.isEmpty()) {
        return QString();
    }
    return QStringLiteral("\r\n\r\n発行者パスワードを元に戻せなかったエリア : ") + areas.join(QStringLiteral("、")) +
           QStringLiteral(
               "\r\nプログラムを終了せずに、この認証キーをセットして、発行データベースの発行者パスワードを"
               "現在のパスワードとしてもう一度パスワードを変更してください。変更の前に、このエリアの発行者"
               "パスワードを元に戻します。");
}

}  // namespace

QString PutBackIssuerPasswords(const PasswordBuffers& buffers)
{
    const QByteArray serial = SessionSerial();
    const QByteArray had(buffers.currentIssuer);
    const QByteArray holds(buffers.newIssuer);
    const QByteArray owner(buffers.owner);
    QStringList failed;
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        if (slot.update != 1 || !AreaWentThrough(area) || gAreaTaskCodes[std::size_t(area)] == kTaskNothing) {
            continue;
        }
        slot = gUserRowSaved.areas[area];
        slot.update = 0;
        if (!PutBack(area, holds, had, owner)) {
            // Without a serial the password could be another card's: only
            // the message can tell.
            if (!serial.isEmpty()) {
                NotPutBackAreas().push_back({serial, area, holds, had});
            }
            failed << ResultAreaName(area);
        }
    }
    return NotPutBackLines(failed);
}

bool FinishPutBack(const PasswordBuffers& buffers, QString& message)
{
    const QByteArray serial = SessionSerial();
    if (serial.isEmpty()) {
        return true;
    }
    QStringList failed;
    auto& areas = NotPutBackAreas();
    std::erase_if(areas, [&](const NotPutBack& n) {
        if (n.serial != serial) {
            return false;
        }
        if (PutBack(n.area, n.holds, n.had, QByteArray(buffers.owner))) {
            return true;
        }
        failed << ResultAreaName(n.area);
        return false;
    });
    if (failed.isEmpty()) {
        return true;
    }
    message = QStringLiteral("認証キーの処理が途中で終了しました。") + NotPutBackLines(failed) + CurrentUserAndCard();
    return false;
}

void ForgetIssuerPasswordsNotPutBack()
{
    NotPutBackAreas().clear();
}

bool CheckUpdatePassInput(int command, const UpdatePassInput& input, PasswordBuffers& buffers, PassField& focus,
                          QString& message)
{
    focus = PassField::None;
    const bool issuerChange = command == cmd::kPassChangeIssuer;
    if (input.currentIssuer.isEmpty()) {
        return Fail(PassField::CurrentIssuer,
                    issuerChange ? QStringLiteral("現在のパスワードを入力してください。")
                                 : QStringLiteral("発行者パスワードを入力してください。"),
                    focus, message);
    }
    QString text;
    if (issuerChange) {
        if (input.newIssuer1 == input.currentIssuer) {
            return Fail(PassField::NewIssuer1,
                        QStringLiteral("新しい発行者パスワードには古いパスワードとは異なる文字列を設定してください。"),
                        focus, message);
        }
        if (!CheckIssuerPassword(input.newIssuer1, text)) {
            return Fail(PassField::NewIssuer1, text, focus, message);
        }
        if (!CheckIssuerConfirmPassword(input.newIssuer1, input.newIssuer2, text)) {
            return Fail(PassField::NewIssuer2, text, focus, message);
        }
    }
    if (!CheckOwnerPassword(input.owner1, text)) {
        return Fail(PassField::Owner1, text, focus, message);
    }
    if (!CheckOwnerConfirmPassword(input.owner1, input.owner2, text)) {
        return Fail(PassField::Owner2, text, focus, message);
    }
    buffers.Clear();
    if (!StrToAnsiBuf(kCodePageAnsi, buffers.currentIssuer, input.currentIssuer)) {
        return Fail(PassField::CurrentIssuer, UnicodeCharMessage(QStringLiteral("現在の発行者パスワード")), focus,
                    message);
    }
    if (issuerChange && !StrToAnsiBuf(kCodePageAnsi, buffers.newIssuer, input.newIssuer1)) {
        return Fail(PassField::NewIssuer1, UnicodeCharMessage(QStringLiteral("新しい発行者パスワード")), focus,
                    message);
    }
    if (!StrToAnsiBuf(kCodePageAnsi, buffers.owner, input.owner1)) {
        return Fail(PassField::Owner1, UnicodeCharMessage(QStringLiteral("新しい所有者パスワード")), focus, message);
    }
    return true;
}

bool SetUpdatePassTargetArea(int command, const PasswordBuffers& buffers, QString& message)
{
    gOwnerPwForce = gOwnerPwForceNext = gLogonForcedChange = false;
    if (!SetUserRowForOp(AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username),
                         AnsiBufToStr(kCodePageAnsi, gUserRow.serialno), message)) {
        return false;
    }
    gAreaTaskCodes.fill(kTaskNothing);
    for (TKavAreaSlot& slot : gUserRow.areas) {
        slot.update = 0;
    }
    if (command == cmd::kPassChangeIssuer) {
        QString hex;
        if (!QdvCipherHex(AnsiBufToStr(kCodePageAnsi, buffers.newIssuer), hex, message)) {
            return false;
        }
        SetAnsiField(gUserRow.user_data.issuerPwCheck, hex);
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        if (slot.auto_ == 0) {
            continue;
        }
        // The logon area is rewritten as an update when its change date goes along.
        const uint16_t task = area == kAreaLogon ? kTaskUpdate : uint16_t(command);
        GetAreaUpdateStatus(task, slot.update, slot.status, slot.auto_);
        if (slot.update != 1) {
            continue;
        }
        SetAreaPinsForOp(area, command);
        gAreaTaskCodes[std::size_t(area)] = uint16_t(command);
        if (area == kAreaLogon) {
            gAreaTaskCodes[std::size_t(area)] = kTaskUpdate;
            const int mode = gLogonRow.logon_data.ownerPwForce;
            gOwnerPwForce = gLogonForcedChange = mode == 1 || mode == 2;
            gOwnerPwForceNext = mode == 2;
        }
    }
    if (!AnyAreaUpdated()) {
        message = QStringLiteral("実行対象エリアを選択してください。");
        return false;
    }
    return true;
}

QString PassChangeShortfall(bool aborted, const QString& recordFailure, const QString& notPutBack)
{
    QStringList unchanged;
    if (aborted) {
        for (int area = 0; area < kAreaCount; ++area) {
            if (gUserRow.areas[area].update == 0 && gUserRowSaved.areas[area].auto_ != 0 &&
                gAreaTaskCodes[std::size_t(area)] != kTaskNothing) {
                unchanged << ResultAreaName(area);
            }
        }
    }
    if (recordFailure.isEmpty() && unchanged.isEmpty()) {
        return QString();
    }
    QString text = recordFailure.isEmpty() ? QString() : recordFailure + QStringLiteral("\r\n\r\n");
    text += unchanged.isEmpty()
                ? QStringLiteral("認証キーのパスワードは変更されました。")
                : QStringLiteral("次のエリアのパスワードは変更されていないか、一部だけ変更されています : ") +
                      unchanged.join(QStringLiteral("、"));
    return text + notPutBack + CurrentUserAndCard();
}

QString ForcedChangeCaption(const char (&changeDate)[9])
{
    QDate date;
    if (!YmdBufToDate(date, changeDate)) {
        return QString();
    }
    const QByteArray text(changeDate, 8);
    if (text == "20000101") {
        return QStringLiteral(" - 強制変更：次回ログオン時");
    }
    if (text == "29991231") {
        return QStringLiteral(" - 強制変更：行わない");
    }
    return QStringLiteral(" - 強制変更：行う");
}

int WritePassChangeFormat(int command, const PasswordBuffers& buffers, QString& message)
{
    if (gCardKind != 2) {
        return MvqWriteFormatInfo(message);
    }
    const QByteArrayView current(buffers.currentIssuer);
    return MvqWritePasswordAndDfInf1(
        current, command == cmd::kPassChangeOwner ? current : QByteArrayView(buffers.newIssuer), message);
}

}  // namespace kav

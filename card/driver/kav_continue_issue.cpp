#include "card/driver/kav_continue_issue.h"

#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_area_slots.h"
#include "card/areas/kav_card_checks.h"
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/driver/kav_continue_list.h"
#include "card/driver/kav_result_run.h"
#include "card/areas/kav_mvqa.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

#include <QStringList>
#include <cstring>

namespace kav {
bool SetContinueIssueArea(const QString& userName, const QString& serial, QString& message)
{
    if (!SetUserRowForOp(userName, serial, message)) {
        return false;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(uint16_t(AreaIssueMode(slot.auto_)), slot.update, slot.status, slot.auto_);
        if (slot.update == 1) {
            SetAreaPinsForOp(area, cmd::kContinuousIssue);
        }
        gAreaTaskCodes[std::size_t(area)] = slot.auto_ != 0 ? kTaskIssue : kTaskNothing;
    }
    if (!AnyAreaUpdated()) {
        gUserRow.key_status = key_state::kNone;
    }
    return true;
}

namespace {

const QString kStartButton = QStringLiteral("発行開始");

}  // namespace

bool ContinueIssueKey(const QString& userName, QByteArrayView issuer, QByteArrayView owner, QString& serial,
                      QString& message, std::optional<UnrecordedIssue>& unrecorded)
{
    ClearCurrentUserRecords();
    if (ReadMvqDfInf1(message) != 0) {
        return false;
    }
    char nameBuffer[21] = {};
    if (!StrToAnsiBuf(kCodePageAnsi, nameBuffer, userName)) {
        message = UnicodeCharMessage(QStringLiteral("Kavユーザー名"));
        return false;
    }
    if (ReadCurrentUser(userName, message) != kDbOk) {
        return false;
    }
    if (gUserRow.user_data.fingerprint == 1 && gCardKind != 2) {
        message = QStringLiteral(
            "指紋認証機能に未対応の認証キーに発行しようとしています。"
            "この認証キーを使用する場合は発行データの指紋認証機能をオフにしてください。");
        return false;
    }
    gFingerprintAtStart = uint16_t(gUserRow.user_data.fingerprint);
    char serialBuffer[17] = {};
    std::memcpy(serialBuffer, gUserRow.serialno, sizeof serialBuffer);
    if (CheckKeyMatchesUser(serialBuffer, message) != 0) {
        return false;
    }
    const QString cardSerial = QString::fromLatin1(serialBuffer);
    if (!SetContinueIssueArea(userName, cardSerial, message)) {
        return false;
    }

    uint8_t aborted = 0;
    TKavResult result;
    if (!ExecKeyProcess(aborted, issuer, issuer, owner, result, message)) {
        return false;
    }
    const bool areaWent = AnyUpdatedAreaWentThrough();
    if (aborted != 0 && !areaWent) {
        // Nothing is on the card: the user stays as it was, never issued and
        // bound to no card.
        message = NothingIssuedMessage();
        return false;
    }
    // The card's own record must show the areas it now holds; a
    // fingerprint-sensor card gets its fingerprint part with it.
    QString cardMessage;
    const bool recordWritten =
        !areaWent || (gCardKind == 2 ? MvqFirstWrite(issuer, cardMessage) : MvqWriteFormatInfo(cardMessage)) == 0;
    // The areas are on the card whether its record was written or not: the
    // register shows them, and the administrator learns which user and card
    // the failure concerns.
    QString dbMessage;
    UnrecordedIssue rows{{}, cardSerial, aborted != 0};
    LoadCurrentUserRecords(rows.rows);  // as they were before the write gave them ids
    const bool stored = WriteCurrentUser(dbMessage) == kDbOk;
    if (!recordWritten || !stored) {
        QStringList failures;
        if (!recordWritten) {
            failures << cardMessage;
        }
        if (!stored) {
            failures << dbMessage;
        }
        const QString failure = failures.join(QStringLiteral("\r\n"));
        if (stored) {
            message = failure + UserAndCardLines(userName, cardSerial);
            serial = cardSerial;
        } else if (areaWent) {
            message = RecordAgainMessage(failure, kStartButton);
            unrecorded = rows;
        } else {
            message = UnrecordedRunMessage(failure);
        }
        return false;
    }
    CloseKey();
    serial = cardSerial;
    // The result list showed the areas; the user and the card go with the area that failed.
    message = aborted != 0 ? StoppedRunMessage() : QString();
    return aborted == 0;
}

bool RecordContinueIssue(const UnrecordedIssue& unrecorded, QString& message)
{
    QString dbMessage;
    if (WriteCurrentUserAgain(unrecorded.rows, dbMessage) != kDbOk) {
        message = RecordAgainMessage(dbMessage, kStartButton);
        return false;
    }
    message = unrecorded.aborted ? StoppedRunMessage() : QString();
    return true;
}

}  // namespace kav

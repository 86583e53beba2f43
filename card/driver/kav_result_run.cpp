#include "card/driver/kav_result_run.h"

#include "card/areas/kav_area_slots.h"
#include "card/areas/kav_area_undo.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_card_state.h"
#include "core/text/code_page.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/kav_text.h"

#include <QStringList>

namespace kav {
namespace {

template <std::size_t N>
QString Decode(const char (&field)[N])
{
    return AnsiBufToStr(kCodePageAnsi, std::span<const char>(field, N));
}

ResultUserState StateOf(const TKavUserRow& row)
{
    ResultUserState state;
    for (int i = 0; i < kAreaCount; ++i) {
        state.areaSlots[std::size_t(i)] = {row.areas[i].update, row.areas[i].status, row.areas[i].auto_};
    }
    state.keyStatus = row.key_status;
    state.issueStatus = row.issue_status;
    state.fingerprint = row.user_data.fingerprint;
    return state;
}

}  // namespace

QString ResultAreaName(int area)
{
    if (area < AreaLogon) {
        return Decode(gStdAreaNameRows[area].areaname);
    }
    if (area == AreaLogon) {
        return QStringLiteral("ログオンエリア");
    }
    if (area == AreaUArea) {
        return QStringLiteral("ユーザーエリア");
    }
    return Decode(gExtRows[area - AreaExt1].areaname);
}

namespace {

QString FailedAreaLine()
{
    QStringList failed;
    for (int area = 0; area < kAreaCount; ++area) {
        if (gAreaOutcomes[std::size_t(area)] == AreaOutcome::Failed) {
            failed << ResultAreaName(area);
        }
    }
    const QString line = failed.isEmpty()
                             ? QString()
                             : QStringLiteral("\r\n書き込みの途中で失敗したため、認証キーに一部が書き込まれている"
                                              "可能性のあるエリア : ") +
                                   failed.join(QStringLiteral("、"));
    return line + HalfWrittenLines();
}

QString RemovedAreaLine(const QStringList& removed)
{
    return removed.isEmpty() ? QString()
                             : QStringLiteral("\r\n認証キーから削除したまま書き込めなかったエリア : ") +
                                   removed.join(QStringLiteral("、"));
}

}  // namespace

QString CurrentUserAndCard()
{
    return UserAndCardLines(Decode(gUserRow.kav_username), Decode(gUserRow.serialno));
}

QString UnrecordedRunMessage(const QString& failure, const QStringList& removed)
{
    QStringList written;
    for (int area = 0; area < kAreaCount; ++area) {
        if (gUserRow.areas[area].update == 1 && AreaWentThrough(area)) {
            written << ResultAreaName(area);
        }
    }
    QString message = failure + QStringLiteral("\r\n");
    if (!written.isEmpty()) {
        message += QStringLiteral("\r\n認証キーに書き込んだ次のエリアが発行データベースに記録されていません : ") +
                   written.join(QStringLiteral("、"));
    }
    if (!removed.isEmpty()) {
        message += QStringLiteral("\r\n認証キーから削除した次のエリアが発行データベースでは発行済みのままです : ") +
                   removed.join(QStringLiteral("、"));
    }
    return message + CurrentUserAndCard();
}

QString RecordAgainMessage(const QString& failure, const QString& button, const QStringList& removed)
{
    return UnrecordedRunMessage(failure, removed) +
           QStringLiteral(
               "\r\n\r\n発行データベースに書き込める状態にしてから、この画面を閉じずに[%1]をもう一度押してください。"
               "認証キーには書き込まず、認証キーに書き込んだ内容を発行データベースに記録します。")
               .arg(button);
}

QString StoppedRunMessage(const QStringList& removed)
{
    return QStringLiteral("認証キーの処理が途中で終了しました。") + FailedAreaLine() + RemovedAreaLine(removed) +
           CurrentUserAndCard();
}

QString NothingIssuedMessage()
{
    return QStringLiteral("認証キーに書き込みを終えたエリアがないため、Kavユーザーは発行前の状態のままです。") +
           FailedAreaLine() + CurrentUserAndCard();
}

ResultFill RollBackFailedRun()
{
    std::array<ResultArea, kAreaCount> areas{};
    for (int i = 0; i < kAreaCount; ++i) {
        areas[std::size_t(i)] = {gAreaResults[std::size_t(1 + i)], ResultAreaName(i), gAreaTaskCodes[std::size_t(i)],
                                 gAreaOutcomes[std::size_t(i)]};
    }
    ResultUserState user = StateOf(gUserRow);
    const ResultFill fill = FillResultRows(areas, user, StateOf(gUserRowSaved), CommandCode, gPwCheckMode != 0,
                                           gUserIssueStatus == issue_state::kFirst);
    for (int i = 0; i < kAreaCount; ++i) {
        const ResultSlot& slot = user.areaSlots[std::size_t(i)];
        gUserRow.areas[i].update = slot.update;
        gUserRow.areas[i].status = slot.status;
    }
    gUserRow.key_status = user.keyStatus;
    gUserRow.issue_status = user.issueStatus;
    gUserRow.user_data.fingerprint = user.fingerprint;
    return fill;
}

}  // namespace kav

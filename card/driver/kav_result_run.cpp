#include "card/driver/kav_result_run.h"

#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_state.h"
#include "core/text/code_page.h"
#include "core/state/kav_global_rows.h"
#include "core/text/kav_text.h"

namespace kav {
namespace {

template <std::size_t N>
QString Decode(const char (&field)[N])
{
    return AnsiBufToStr(kCodePageAnsi, std::span<const char>(field, N));
}

QString AreaName(int area)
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

ResultFill RollBackFailedRun()
{
    std::array<ResultArea, kAreaCount> areas{};
    for (int i = 0; i < kAreaCount; ++i) {
        areas[std::size_t(i)] = {gAreaResults[std::size_t(1 + i)], AreaName(i), gAreaTaskCodes[std::size_t(i)],
                                 gAreaOutcomes[std::size_t(i)]};
    }
    ResultUserState user = StateOf(gUserRow);
    const ResultFill fill = FillResultRows(areas, user, StateOf(gUserRowSaved), CommandCode, gPwCheckMode != 0);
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

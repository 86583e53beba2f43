#include "card/areas/kav_area_password_check.h"

#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_progress.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_logon.h"
#include "card/areas/kav_key_std.h"
#include "card/areas/kav_key_uarea.h"
#include "core/state/kav_global.h"

namespace kav {

uint32_t CheckAreaPassword(int area, const TKavAreaPassHead& head)
{
    if (area <= AreaStd4) {
        return StdAreaCheckPassword(area, head);
    }
    if (area == AreaLogon) {
        return LogonAreaCheckPassword(head);
    }
    if (area == AreaUArea) {
        return UserAreaCheckPassword(head);
    }
    return ExtAreaCheckPassword(area - AreaExt1, head);
}

uint32_t CheckAllAreaPasswords(const uint32_t (&areaCommands)[kAreaCount], const TKavAreaPassHead& head,
                               const std::function<void()>& showResult)
{
    for (TKavResult& entry : gAreaResults) {
        entry = TKavResult{};
    }
    gPwCheckMode = 1;
    uint32_t failed = 0;
    for (int area = 0; area < kAreaCount && failed == 0; ++area) {
        if (areaCommands[area] != kAreaCommandPassChange) {
            continue;
        }
        SetWaitText(CardAreaLabel(area) + QStringLiteral(" : パスワードチェック中..."));
        failed = CheckAreaPassword(area, head);
        if (failed != 0) {
            gAreaResults[1 + area] = gResult;
        }
    }
    SetWaitText(QString());
    if (failed != 0 && showResult) {
        showResult();
    }
    gPwCheckMode = 0;
    return failed;
}

}  // namespace kav

#include "card/driver/kav_area_routines.h"

#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_logon.h"
#include "card/areas/kav_key_std.h"
#include "card/areas/kav_key_uarea.h"
#include "card/driver/kav_area_prepare.h"
#include "card/records/kav_card_progress.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"

namespace kav {
namespace {

constexpr int kChangeDateOffset = 202;  // of both logon formats
constexpr int kChangeDateSize = 9;

// Runs the routine of the area's kind: std n (0..3), logon, user area, ext n (0..2).
template <typename Std, typename Logon, typename UArea, typename Ext>
uint32_t ByKind(int area, Std std, Logon logon, UArea uarea, Ext ext)
{
    if (area < AreaLogon) {
        return std(area);
    }
    if (area == AreaLogon) {
        return logon();
    }
    if (area == AreaUArea) {
        return uarea();
    }
    return ext(area - AreaExt1);
}

uint32_t Issue(int area, bool f50)
{
    const TKavAreaRecords& r = gAreaRecords;
    return ByKind(
        area, [&](int n) { return StdAreaIssue(n, r.std[n]); },
        [&] { return f50 ? LogonAreaIssue50(r.logon50) : LogonAreaIssue40(r.logon40); },
        [&] { return UserAreaIssue(r.uarea); }, [&](int n) { return ExtAreaIssue(n, r.ext[n]); });
}

uint32_t Update(int area, bool f50)
{
    const TKavAreaRecords& r = gAreaRecords;
    return ByKind(
        area, [&](int n) { return StdAreaUpdate(n, r.std[n]); },
        [&] { return f50 ? LogonAreaUpdate50(r.logon50) : LogonAreaUpdate40(r.logon40); },
        [&] { return UserAreaUpdate(r.uarea); }, [&](int n) { return ExtAreaUpdate(n, r.ext[n]); });
}

uint32_t Delete(int area)
{
    const TKavDeleteRec& rec = gDeleteRecs[area];
    return ByKind(
        area, [&](int n) { return StdAreaDelete(n, rec); }, [&] { return LogonAreaDelete(rec); },
        [&] { return UserAreaDelete(rec); }, [&](int n) { return ExtAreaDelete(n, rec); });
}

uint32_t Read(int area, bool f50)
{
    TKavAreaRecords& r = gAreaRecords;
    return ByKind(
        area, [&](int n) { return StdAreaRead(n, r.std[n]); },
        [&] { return f50 ? LogonAreaRead50(r.logon50) : LogonAreaRead40(r.logon40); },
        [&] { return UserAreaRead(r.uarea); }, [&](int n) { return ExtAreaRead(n, r.ext[n]); });
}

uint32_t ChangePassword(int area, const TKavAreaPassHead& head, bool issuer, bool owner)
{
    return ByKind(
        area, [&](int n) { return StdAreaChangePassword(n, head, issuer, owner); },
        [&] { return LogonAreaChangePassword(head, issuer, owner); },
        [&] { return UserAreaChangePassword(head, issuer, owner); },
        [&](int n) { return ExtAreaChangePassword(n, head, issuer, owner); });
}

// The logon area's password change that also rewrites its owner-password
// change date: the card's logon data are read and written back with the
// prepared date.
template <typename Record>
uint32_t LogonForcedChange(Record& prepared, const QString& prefix, uint32_t (*read)(Record&),
                           uint32_t (*update)(const Record&))
{
    Record current{};
    current.head = gPassChange.head;
    SetWaitText(prefix + QStringLiteral("認証キー読み込み中..."));
    if (const uint32_t rc = read(current)) {
        return rc;
    }
    char date[kChangeDateSize];
    auto* bytes = reinterpret_cast<char*>(&prepared);
    std::memcpy(date, bytes + kChangeDateOffset, kChangeDateSize);
    prepared = current;
    std::memcpy(bytes + kChangeDateOffset, date, kChangeDateSize);
    SetWaitText(prefix + QStringLiteral("パスワード変更中..."));
    return update(prepared);
}

}  // namespace

uint32_t ChangeAreaPasswords(int area, const QByteArray& holds, const QByteArray& issuer, const QByteArray& owner)
{
    return ChangePassword(area, MakePassHead(holds, issuer, owner), true, true);
}

uint32_t RunAreaRoutine(int area, const QString& prefix)
{
    const uint16_t status = gUserRow.areas[area].status;
    const bool f50 = LogonFormat50();
    AreaOutcome& outcome = gAreaOutcomes[std::size_t(area)];
    outcome = AreaOutcome::NotRun;
    uint32_t rc = 0;
    switch (AreaCommands[area]) {
        case kAreaCmdIssue:
            if (status != kSlotIssue) {
                return 0;
            }
            SetWaitText(prefix + QStringLiteral("認証キー発行中..."));
            rc = Issue(area, f50);
            break;
        case kAreaCmdUpdate:
            if (status != kSlotUpdate) {
                return 0;
            }
            SetWaitText(prefix + QStringLiteral("認証キー更新中..."));
            rc = Update(area, f50);
            break;
        case kAreaCmdDelete:
            if (status != kSlotDelete) {
                return 0;
            }
            SetWaitText(prefix + QStringLiteral("認証キー削除中..."));
            rc = Delete(area);
            break;
        case kAreaCmdRead:
            SetWaitText(prefix + QStringLiteral("認証キー読み込み中..."));
            rc = Read(area, f50);
            break;
        case kAreaCmdPassChange:
            if (gPassChange.enable[area] == 0) {
                return 0;
            }
            if (area == AreaLogon && gLogonForcedChange) {
                rc = f50 ? LogonForcedChange(gAreaRecords.logon50, prefix, &LogonAreaRead50, &LogonAreaUpdate50)
                         : LogonForcedChange(gAreaRecords.logon40, prefix, &LogonAreaRead40, &LogonAreaUpdate40);
            } else {
                SetWaitText(prefix + QStringLiteral("パスワード変更中..."));
                rc =
                    ChangePassword(area, gPassChange.head, gPassChange.changeIssuer != 0, gPassChange.changeOwner != 0);
            }
            break;
        default:
            return 0;
    }
    outcome = rc == 0 ? AreaOutcome::Succeeded : AreaOutcome::Failed;
    return rc;
}

}  // namespace kav

#include "card/driver/kav_carvo.h"

#include <algorithm>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/driver/kav_area_files.h"
#include "card/areas/kav_area_password_check.h"
#include "card/driver/kav_area_prepare.h"
#include "card/driver/kav_area_routines.h"
#include "card/records/kav_card_progress.h"
#include "card/records/kav_carvo_state.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"

namespace kav {
namespace {

std::function<void()>& ResultDialogHandler()
{
    static std::function<void()> handler;
    return handler;
}

QString ExtFilePath(int n)
{
    return QString::fromUtf16(gExtRows[n].filename);
}

QString UserAreaFilePath()
{
    return QString::fromUtf16(gUAreaRow.uarea_data.accountFile);
}

// Builds the record of an area to issue or update.
bool BuildAreaRecord(int area, TKavResult& result, QString& message)
{
    bool ok = true;
    if (area < AreaLogon) {
        ok = PrepareStdAreaKeys(area, gStdRows[area], gStdAreaNameRows[area], gAreaRecords.std[area], result);
    } else if (area == AreaLogon) {
        ok = LogonFormat50() ? PrepareLogonArea50(gLogonRow, gAreaRecords.logon50, result)
                             : PrepareLogonArea40(gLogonRow, gAreaRecords.logon40, result);
    } else if (area == AreaUArea) {
        return LoadUserAreaFile(UserAreaFilePath(), gAreaRecords.uarea, message);
    } else {
        return LoadExtAreaFile(ExtFilePath(area - AreaExt1), gAreaRecords.ext[area - AreaExt1], area, message);
    }
    if (!ok) {
        message = QString::asprintf("[%x][%x]", result.Kind, result.Code);
    }
    return ok;
}

// Under the clearing of a card (311) the logon and user areas may be marked
// from stale issue bits; only their clearing may fail without stopping the run.
bool SilentClearingFailure(int area)
{
    return CommandCode == cmd::kWriteToKey && (area == AreaLogon || area == AreaUArea) && AreaCommands[area] == kAreaCmdDelete;
}

}  // namespace

QString AreaProgressPrefix(int area)
{
    static const char* const kLabels[kAreaCount] = {"標準エリア1", "標準エリア2",    "標準エリア3",
                                                    "標準エリア4", "ログオンエリア", "ユーザーエリア",
                                                    "拡張エリア1", "拡張エリア2",    "拡張エリア3"};
    return QString::fromUtf8(kLabels[area]) + QStringLiteral(" : ");
}

void SetResultDialogHandler(std::function<void()> handler)
{
    ResultDialogHandler() = std::move(handler);
}

void ShowResultDialog()
{
    if (!ResultDialogHandler()) {
        qFatal("No result dialog is installed: the program must install one before card work.");
    }
    ResultDialogHandler()();
}

bool PrepareAreaRecords(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner,
                        TKavResult& result, QString& message)
{
    result = {};
    ClearCarvoState();
    MakeAreaCommands(CommandCode, gAreaTaskCodes, AreaCommands);
    const bool fingerprintChanged = uint16_t(gUserRow.user_data.fingerprint) != gFingerprintAtStart;
    SetRunHeads(AreaCommands, CommandCode, fingerprintChanged, currentIssuer, newIssuer, owner);

    for (int i = 0; i < kAreaCount; ++i) {
        const TKavAreaSlot& slot = gUserRow.areas[i];
        if (slot.update != 1) {
            continue;
        }
        switch (AreaCommands[i]) {
            case kAreaCmdPassChange:
                gPassChange.enable[i] = kFlagSet;
                if (i == AreaLogon && gLogonForcedChange && !BuildAreaRecord(i, result, message)) {
                    return false;
                }
                break;
            case kAreaCmdIssue:
            case kAreaCmdUpdate:
                if (slot.status != kSlotRemove && !BuildAreaRecord(i, result, message)) {
                    return false;
                }
                break;
            case kAreaCmdRead:
                std::memcpy(AreaRecordData(i, LogonFormat50()), &gUpdateHead, sizeof gUpdateHead);
                break;
            default:
                break;
        }
        PumpMessages();
    }
    return true;
}

uint32_t ExecAreaCommand(int area, const QString& prefix)
{
    gAreaResults.fill(TKavResult{});
    const uint32_t rc = RunAreaRoutine(area, prefix);
    if (rc != 0) {
        gAreaResults[std::size_t(1 + area)] = gResult;
    }
    SetWaitText(QString());
    if (rc != 0 && !SilentClearingFailure(area)) {
        ShowResultDialog();
    }
    return rc;
}

bool PrepareRunRecords(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner,
                       TKavResult& result, QString& message)
{
    message.clear();
    if (!PrepareAreaRecords(currentIssuer, newIssuer, owner, result, message)) {
        if (!message.isEmpty()) {
            GetErrorMessage(result, message);
        }
        return false;
    }
    return true;
}

bool ExecKeyProcess(uint8_t& aborted, QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner,
                    TKavResult& result, QString& message)
{
    if (!PrepareRunRecords(currentIssuer, newIssuer, owner, result, message)) {
        return false;
    }
    if (gRemoteMode && CommandCode != cmd::kKeyRead) {
        if (gUserRow.key_status == key_state::kPendingInvalidate) {
            gUserRow.user_data.fingerprint = 0;
        }
        return LogonFormat50() ? WriteRemoteFile50(message) : WriteRemoteFile40(message);
    }
    return RunPreparedAreas(aborted);
}

bool RunPreparedAreas(uint8_t& aborted)
{
    if (CommandCode == cmd::kKeyIssue && gUserRow.issue_status != issue_state::kNone &&
        HasAreaCommand(AreaCommands, kAreaCmdIssue)) {
        if (CheckAllAreaPasswords(AreaCommands, gPassChange.head, ShowResultDialog) != 0) {
            aborted = 1;
            return false;
        }
    }
    for (int i = 0; i < kAreaCount; ++i) {
        PumpMessages();
        if (ExecAreaCommand(i, AreaProgressPrefix(i)) != 0 && !SilentClearingFailure(i)) {
            aborted = 1;
            break;
        }
    }
    return true;
}

}  // namespace kav

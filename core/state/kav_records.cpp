/*
 * Fills the settings record with defaults and converts its list-column flags to and from text.
 * Both default routines go through SetCommonDefaults, so a value changed there affects new
 * databases and those without a settings row alike.
 */
#include "core/state/kav_records.h"

#include <cstring>

namespace kav {

namespace {

// Areas issued together by default: std1, logon and uarea.
constexpr int32_t kDefaultIssueTogether[9] = {1, 0, 0, 0, 1, 1, 0, 0, 0};
constexpr int32_t kDefaultRemoteStartDate = 20010101;
constexpr int32_t kDefaultRemoteDays = 7;

void SetCommonDefaults(TKavSettingsBlock& block)
{
    // The size comes from the destination, so the table needs as many entries as the field: nine
    // of four bytes, 36 in all.
    std::memcpy(block.issueTogether, kDefaultIssueTogether, sizeof(block.issueTogether));
    block.hideForceDialog = 0;
    block.ownerPwForce = 1;
    block.ownerPwForceNext = 1;
    block.registerSubcode = 1;
    block.winPassNoUpdate = 0;
    block.remoteStartDate = kDefaultRemoteStartDate;
    block.remoteDays = kDefaultRemoteDays;
}

}  // namespace

void SetNewSettingsDefaults(TKavSettingsBlock& block)
{
    SetCommonDefaults(block);
    std::memset(block.fixedStdNames, 0, sizeof(block.fixedStdNames));
    std::memset(block.fixedGroupNames, 0, sizeof(block.fixedGroupNames));
    block.remoteCheckMode = 0;
    std::memset(block.remoteCheckPath, 0, sizeof(block.remoteCheckPath));
    std::memset(block.remoteCheckUser, 0, sizeof(block.remoteCheckUser));
    std::memset(block.remoteCheckPassword, 0, sizeof(block.remoteCheckPassword));
    std::memset(block.backupFolder, 0, sizeof(block.backupFolder));
    std::memset(block.remoteCopyFolder, 0, sizeof(block.remoteCopyFolder));
    std::memset(block.backupUser, 0, sizeof(block.backupUser));
    std::memset(block.backupPassword, 0, sizeof(block.backupPassword));
    block.emgComputerNameRequired = 0;
}

void SetReadSettingsDefaults(TKavSettings& settings)
{
    // Clearing must come first, since it would wipe the defaults set below; it also switches every
    // list column off.
    std::memset(&settings, 0, sizeof(settings));
    SetCommonDefaults(settings.stored);
    settings.stored.winPassAuto = 1;
}

void ListColumnsFromText(TKavSettings& settings, const char* text, int length)
{
    for (int i = 0; i < kListColumnCount; ++i) {
        // The length test precedes the read, so a short text is not read past its end: "101" with
        // length 3 sets flags 0 and 2 and clears the rest.
        settings.listColumns[i] = (i < length && text[i] != '0') ? 1 : 0;
    }
}

void ListColumnsToText(const TKavSettings& settings, char (&text)[kListColumnCount + 1])
{
    for (int i = 0; i < kListColumnCount; ++i) {
        text[i] = settings.listColumns[i] == 1 ? '1' : '0';
    }
    text[kListColumnCount] = '\0';
}

}  // namespace kav

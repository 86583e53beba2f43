#include "tests/support/process_reset.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file_hold.h"
#include "core/db/kav_staged_files.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/state/password_buffers.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kav::test {

namespace {

template <std::size_t N>
void Wipe(char (&buffer)[N])
{
    std::memset(buffer, 0, N);
}

// Runs the reset before each test, after the suite's own set-up.
class ResetListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetProcessState(); }
};

struct Registrar {
    Registrar() { ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener); }
} gRegistrar;

}  // namespace

void ResetProcessState()
{
    CommandCode = 0;
    gAreaTaskCodes = {};
    gUserIssueStatus = issue_state::kNone;
    gCardKind = 0;
    gFingerprintAtStart = 0;
    gExtFileBuffers = {};
    gDBPath.clear();
    gDataFolder.clear();
    if (gBatchDB.IsOpen()) {
        gBatchDB.Close();
    }
    gBatchMode = false;
    staged::Settle(false);
    ReleaseDbFile();
    gAutoNumbers = {};
    Wipe(gAdminId);
    Wipe(gAdminPassword);
    Wipe(gStartupKeyId);
    Wipe(gQdvNo);
    gResult = TKavResult{};
    gAreaResults = {};
    gActiveForm.clear();
    gActiveFormHandle = 0;
    gRemoteMode = false;
    gInvalidateMode = false;
    gCompletionText.clear();
    gKeyRegistered = false;
    gRegisteredUserEmpty = false;
    Wipe(gRemoteKey);
    Wipe(gRemotePassword);
    Wipe(gRemoteStartDate);
    Wipe(gRemoteDays);
    Wipe(gFixedIssuerPassword);
    gFixedIssuerPasswordSet = false;
    gExcludeExtRegList.clear();
    gExcludeExtList.clear();
    gFixedGroupSet = false;
    gRemoteCopyDated = false;
    gUserForceDelete = false;
    gRemoteStandAlone = false;
    gEmgPasswordMultiDate = false;
    gShowPassword = false;
    gWinPassNoUpdate = false;
    gWinPassAuto = false;
    gOwnerPwForce = false;
    gOwnerPwForceNext = false;
    gLogonForcedChange = false;
    gStdPersonalKey = {};
    ForgetKeptPasswords();

    ClearCurrentUserRecords();
    gUserRowSaved = TKavUserRow{};
    gAreaNameList.Clear();
    gDBVersion = TKavVersionRow{};
    gSettings = TKavSettings{};
}

}  // namespace kav::test

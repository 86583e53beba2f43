// A database file from elsewhere (a backup, another site's register, a
// damaged copy): the input is the file's bytes. It is opened as the main
// window's open command opens it (the device check, the version, counters
// and settings records, the area names), its users are listed as the main
// list lists them, and the first users are read with all their areas and
// their standard and logon records built as an issue builds them. Whatever
// the bytes, each step ends in a result or a message.
//
// The seeds were made on the fixed QDV of fixed_qdv.h (make_database_seeds),
// so that they open past the device check.

#include "app/issue_database.h"
#include "app/users/user_list_query.h"
#include "card/driver/kav_carvo.h"
#include "card/records/kav_card_progress.h"
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "fuzz/fixed_qdv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kav;

constexpr int kUsersRead = 3;

class SilentProgress : public CardProgress {
public:
    void SetWaitText(const QString&) override {}
    void PumpMessages() override {}
};

QTemporaryDir* gDevices = nullptr;
QTemporaryDir* gData = nullptr;
SilentProgress gProgress;

// The file and whatever SQLite left beside it last time.
QString FreshPath()
{
    const QString path = QDir(gData->path()).filePath(QStringLiteral("fuzz.kvdb"));
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
    return path;
}

// The records an issue builds for the areas the database holds data for.
// The user and extension areas take their data from files the rows name,
// which fuzz_area_file reads; a damaged row may name any file here.
void BuildStandardAndLogonRecords()
{
    CommandCode = cmd::kKeyIssue;
    gAreaTaskCodes.fill(kTaskNothing);
    for (int area = 0; area <= kAreaLogon; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        if (slot.auto_ > 0) {
            gAreaTaskCodes[size_t(area)] = kTaskUpdate;
            slot.update = 1;
            slot.status = 5;
        } else {
            slot.update = 0;
        }
    }
    for (int area = kAreaLogon + 1; area < kAreaCount; ++area) {
        gUserRow.areas[area].update = 0;
    }
    TKavResult result;
    QString message;
    if (!PrepareAreaRecords("issuer-password", "issuer-password", "owner-password", result, message) &&
        message.isEmpty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    gDevices = new QTemporaryDir();
    gData = new QTemporaryDir();
    SetCardProgress(&gProgress);
    return gDevices->isValid() && gData->isValid() && fuzz::StartFixedQdv(*gDevices) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FreshPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            __builtin_trap();
        }
    }
    // An existing file is opened, never created: the initial settings are never asked.
    const OpenDatabaseOutcome opened = OpenIssueDatabaseFiles(
        path, []() -> InitialChoices { __builtin_trap(); }, QDate(2030, 6, 1));
    if (!opened.ok) {
        if (opened.error.isEmpty()) {
            __builtin_trap();
        }
        return 0;
    }
    QString error;
    bool otherQdv = false;
    if (!LoadDatabaseAreaNames(error, otherQdv)) {
        if (error.isEmpty()) {
            __builtin_trap();
        }
        return 0;
    }
    (void)OpenDatabaseVersionTexts();
    (void)DatabaseColumnFlags();
    (void)DatabasePwForce();

    TUserDataList list;
    UserListLoader::Options options;
    options.limitInForce = false;
    UserListLoader loader(list, options);
    QString message;
    const int listed =
        QueryMainUserList({}, [&loader](const UserListQueryRow& row) { return loader.AddRow(row); }, message);
    if (listed != kDbOk && listed != kDbNoData && message.isEmpty()) {
        __builtin_trap();
    }
    for (int i = 0; i < list.Count() && i < kUsersRead; ++i) {
        // As a command on the selected user loads it: its newest issue state, then its rows.
        ClearCurrentUserRecords();
        message.clear();
        char name[21] = {};
        if (!StrToAnsiBuf(kCodePageAnsi, name, list.Get(i).UserName())) {
            continue;
        }
        uint16_t state = issue_state::kNone;
        int read = GetLatestIssueStatus(name, state, message);
        if (read == kDbOk) {
            gUserIssueStatus = state;
            read = ReadCurrentUser(list.Get(i).UserName(), message);
        }
        if (read != kDbOk) {
            if (message.isEmpty()) {
                __builtin_trap();
            }
            continue;
        }
        // The device makes keys slowly (as a QDV does): the records of one user are enough.
        if (i == 0) {
            BuildStandardAndLogonRecords();
        }
    }
    ClearCurrentUserRecords();
    CloseIssueDatabase();
    return 0;
}

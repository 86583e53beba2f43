/*
 * Gives the user tests a fresh database per test on a simulated device, and drives the user code
 * as a command would. The code under test takes its input from process-wide globals, so SetUp puts
 * them into a known state before the database is created, and TearDown resets most of them for the
 * next test. RunCommand is the core: it reads the user in one state, fills the global rows and
 * writes them in another state. The three named steps merely choose its command, states and tasks,
 * while the SQL helpers look at the tables directly.
 */
#include "tests/users/users_db_fixture.h"

#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"
#include "devices/kav_sim_control.h"

#include <cstring>

namespace kav::test {

void UsersDbTest::SetUp()
{
    // The simulated device is set up before the library is loaded, and its number is the one
    // copied to gQdvNo below.
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
    // The lengths include the terminating zero: 8 + 1 here and 5 + 1 below.
    std::memcpy(gStartupKeyId, "STARTKEY", 9);
    std::memcpy(gQdvNo, "12345", 6);
    gDBPath = m_world.File("site.kvdb");
    gDataFolder = m_world.Path();
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = false;
    gAreaResults = {};
    TKavVersionRow version;
    ASSERT_TRUE(CreateAndOpenDatabase(version, m_message)) << m_message.toStdString();
    ClearCurrentUserRecords();
}

void UsersDbTest::TearDown()
{
    // A test can leave a batch open, by a failed assertion or after a bulk deletion.
    if (InBatchMode()) {
        QString message;
        (void)EndDBBatch(message);
    }
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = false;
    ClearCurrentUserRecords();
    gDBPath.clear();
    gDataFolder.clear();
}

int64_t UsersDbTest::Value(const QString& sql)
{
    // No count is -1, so a failed query can't pass for an empty table.
    int64_t value = -1;
    QString message;
    const int rc = RunReading(message, [&](SqliteDb& db, QString&) { return db.QueryInt(sql, value) ? 0 : 9; });
    EXPECT_EQ(rc, 0) << sql.toStdString();
    return value;
}

void UsersDbTest::Exec(const QString& sql)
{
    QString message;
    EXPECT_EQ(RunWriting(message, QString(), [&](SqliteDb& db, QString&) { return db.Exec(sql) ? 0 : 9; }), 0)
        << sql.toStdString();
}

int64_t UsersDbTest::Rows(const QString& table, int issueState)
{
    // User tables name the column issue_status; the others put their own first part before it:
    // std_tbl gives std_issue_status, logon_tbl_log gives logon_issue_status.
    const QString prefix = table.startsWith(QStringLiteral("user_tbl")) ? QString() : table.section(u'_', 0, 0) + u'_';
    return Value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2issue_status=%3").arg(table, prefix).arg(issueState));
}

int UsersDbTest::RunCommand(const QString& name, int command, int readState, int writeState, bool remote,
                            const AreaTasks& tasks, const UserData& data)
{
    ClearCurrentUserRecords();
    gUserIssueStatus = uint16_t(readState);
    QString message;
    // A new user isn't found, which is no failure here: the records are emptied again and the
    // message stays local.
    if (ReadCurrentUser(name, message) != 0) {
        ClearCurrentUserRecords();
    }
    // The read needed the old state, the write needs the new one; a remote update reads issued
    // rows and writes pending ones.
    gUserIssueStatus = uint16_t(writeState);
    CommandCode = int16_t(command);
    gRemoteMode = remote;
    for (size_t area = 0; area < tasks.size(); ++area) {
        gAreaTaskCodes[area] = tasks[area];
    }
    m_message.clear();
    if (!SetUserRowForOp(name, data.serial, m_message)) {
        return kDbFailed;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        // Derives from the task whether the area is updated, and its status and id. The fill calls
        // below depend on the update flag.
        GetAreaUpdateStatus(tasks[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    // An import fills its rows as a registration does.
    const int fillCode = command == 206 ? 201 : command;
    // Commands 300 and 311 fill by the task of the area, tasks[0] here and tasks[4] for the logon
    // area; others fill by the command itself.
    const int code = command == 300 || command == 311 ? tasks[0] : fillCode;
    SetStdAreaRow(code, gUserRow.areas[0].update == 1, 1, 0, QStringLiteral("Office"), QStringLiteral("S1"),
                  data.operatorId, QStringLiteral("20301231"), QStringLiteral("100000000"), false, m_message);
    QString expiry = QStringLiteral("20301231");
    SetLogonAreaRow(command == 300 || command == 311 ? tasks[4] : fillCode, gUserRow.areas[4].update == 1,
                    data.logonUser, QStringLiteral("alias"), QStringLiteral("winpass"), QStringLiteral("Taro Yamada"),
                    data.comment, QStringLiteral("DOM"), QStringLiteral("group;1"), expiry, QString(), 1, m_message);
    // The fill calls report through the message, so any text stops the command before it writes.
    if (!m_message.isEmpty()) {
        return kDbFailed;
    }
    return WriteCurrentUser(m_message);
}

int UsersDbTest::RegisterUser(const QString& name, const UserData& data)
{
    return RunCommand(name, cmd::kUserNew, issue_state::kNone, issue_state::kNone, false, kStd1AndLogon(kIssue), data);
}

int UsersDbTest::FirstIssue(const QString& name, const UserData& data)
{
    return RunCommand(name, cmd::kKeyIssue, issue_state::kFirst, issue_state::kFirst, false, kStd1AndLogon(kIssue),
                      data);
}

int UsersDbTest::RemoteUpdate(const QString& name, const UserData& data)
{
    // Leaves remote mode on and the pending state selected; a test that continues locally has to
    // reset them.
    return RunCommand(name, cmd::kKeyIssue, issue_state::kIssued, issue_state::kPending, true, kStd1AndLogon(kUpdate),
                      data);
}

}  // namespace kav::test

#pragma once
// A new database on the simulated QDV in a temporary folder, and the steps a
// command takes to put a user through the row fillers into the database.

#include "core/users/kav_user_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cstdint>

namespace kav::test {

// Tasks of one command: std1, std2, std3, std4, logon, uarea, ext1..ext3.
using AreaTasks = std::array<uint16_t, 9>;

// What a command writes into the standard area 1 and the logon area.
struct UserData {
    QString serial = QStringLiteral("0123456789ABCDEF");
    QString operatorId = QStringLiteral("OP1");
    QString logonUser = QStringLiteral("taro");
    QString comment;
};

class UsersDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The first column of the first row of a query on a connection of its own.
    int64_t Value(const QString& sql);
    // Runs a statement in a transaction of its own.
    void Exec(const QString& sql);
    // Rows of a table with the given issue state (column T_issue_status or issue_status).
    int64_t Rows(const QString& table, int issueState);

    // Reads the user in readState (when it exists), then fills the current
    // rows for the command in writeState with the tasks and writes them.
    int RunCommand(const QString& name, int command, int readState, int writeState, bool remote, const AreaTasks& tasks,
                   const UserData& data = UserData());

    // A never-issued user with a standard area 1 and a logon area.
    int RegisterUser(const QString& name, const UserData& data = UserData());
    // The first issue of both areas of a registered user.
    int FirstIssue(const QString& name, const UserData& data = UserData());
    // A remote update of both areas of an issued user: they wait, pending.
    int RemoteUpdate(const QString& name, const UserData& data = UserData());

    TempWorld m_world;
    QString m_message;
};

inline constexpr uint16_t kNone = 300;
inline constexpr uint16_t kIssue = 301;
inline constexpr uint16_t kUpdate = 302;
inline constexpr AreaTasks kStd1AndLogon(uint16_t task)
{
    return {task, kNone, kNone, kNone, task, kNone, kNone, kNone, kNone};
}

}  // namespace kav::test

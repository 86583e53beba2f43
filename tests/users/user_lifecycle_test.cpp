// A user through its issue states on a real database: registration, first
// issue, a pending remote update, its confirmation, failure or cancellation.

#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_admin.h"
#include "tests/users/users_db_fixture.h"

namespace kav::test {
namespace {

// Used by the tests that follow one user; the apostrophe test and the second user of the deletion
// test bring their own names.
const QString kName = QStringLiteral("yamada");

// Rows per table and state after a step: user_tbl, std_tbl, logon_tbl.
struct StateRows {
    int64_t user;
    int64_t std;
    int64_t logon;
};

class UserLifecycleTest : public UsersDbTest {
protected:
    // Compares the three tables in one state. EXPECT lets the later tables be checked after a
    // mismatch, and the step label tells which call of the test the wrong count belongs to.
    void ExpectRows(int state, StateRows expected, const char* step)
    {
        EXPECT_EQ(Rows(QStringLiteral("user_tbl"), state), expected.user) << step << " state " << state;
        EXPECT_EQ(Rows(QStringLiteral("std_tbl"), state), expected.std) << step << " state " << state;
        EXPECT_EQ(Rows(QStringLiteral("logon_tbl"), state), expected.logon) << step << " state " << state;
    }
    // Counts the whole table whatever state its rows have, so the history of several steps adds up
    // here.
    int64_t LogRows(const char* table) { return Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)); }
    // Filters on the state but not on the user, so the answer is meaningful while one user_tbl row
    // has that state.
    int64_t KeyStatus(int state)
    {
        return Value(QStringLiteral("SELECT key_status FROM user_tbl WHERE issue_status=%1").arg(state));
    }

    // A fatal assertion inside a helper leaves the helper, not the test: after a failure here the
    // test goes on with the rows as they are.
    void Issue() { ASSERT_EQ(FirstIssue(kName), 0) << m_message.toStdString(); }
    void UpdateRemotely()
    {
        UserData data;
        // A recognisable value: the tests look for OP2 in the row of state 90 and, after the
        // confirmation, in the row of state 10.
        data.operatorId = QStringLiteral("OP2");
        ASSERT_EQ(RemoteUpdate(kName, data), 0) << m_message.toStdString();
    }
    // The remote status check settles the pending update (outcome 1) or marks it failed (outcome 3).
    void Settle(bool succeeded)
    {
        // UpdateRemotely left remote mode on and the pending state selected. Both are replaced
        // before the read, which works on the selected state.
        gRemoteMode = false;
        gUserIssueStatus = issue_state::kConfirm;
        ASSERT_EQ(ReadCurrentUser(kName, m_message), 0) << m_message.toStdString();
        // These edits have to follow the read, which fills gUserRow. issue_status carries the
        // outcome into the write: kIssued ends as a row of state 10, kFailed as one of state 9.
        gUserRow.data_date = gUserRow.key_date = SystemTimeNow();
        gUserRow.data_status = 1;
        gUserRow.issue_status = succeeded ? issue_state::kIssued : issue_state::kFailed;
        CommandCode = 602;
        ASSERT_EQ(BeginDBBatch(m_message), 0);
        ASSERT_EQ(WriteCurrentUser(m_message), 0) << m_message.toStdString();
        EXPECT_TRUE(InBatchMode());  // the status check ends its batch itself
        ASSERT_EQ(EndDBBatch(m_message), 0);
    }
};

TEST_F(UserLifecycleTest, NewUserWritesStateZeroRowsWithIdsAndNoHistory)
{
    ASSERT_EQ(RegisterUser(kName), 0) << m_message.toStdString();
    ExpectRows(issue_state::kNone, {1, 1, 1}, "new");
    // The write hands the new ids back in the global row. Slots 0 and 4 are the two areas the
    // fixture fills, and their ids are counted separately, so both start at 1.
    EXPECT_EQ(gUserRow.user_auto, 1);
    EXPECT_EQ(gUserRow.areas[0].auto_, 1);
    EXPECT_EQ(gUserRow.areas[4].auto_, 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT std1_auto FROM user_tbl")), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT logon_auto FROM user_tbl")), 1);
    // The counter holds the last id handed out, not the next one: after one user it is 1.
    EXPECT_EQ(Value(QStringLiteral("SELECT std_auto FROM autono_tbl")), 1);
    // One sum covers three tables, because a row count can't be negative.
    EXPECT_EQ(LogRows("user_tbl_log") + LogRows("std_tbl_log") + LogRows("logon_tbl_log"), 0);
    EXPECT_EQ(KeyStatus(issue_state::kNone), key_state::kNone);
    // A data-only command leaves no key date.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE key_date=''")), 1);
}

TEST_F(UserLifecycleTest, FirstIssueLeavesOnlyIssuedRowsWithOneHistoryTwinEach)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    // The rows change state instead of being copied: the counts go from 1 to 0 in state kNone and
    // from 0 to 1 in state kIssued.
    ExpectRows(issue_state::kNone, {0, 0, 0}, "issue");
    ExpectRows(issue_state::kIssued, {1, 1, 1}, "issue");
    EXPECT_EQ(LogRows("user_tbl_log"), 1);
    EXPECT_EQ(LogRows("std_tbl_log"), 1);
    EXPECT_EQ(LogRows("logon_tbl_log"), 1);
    EXPECT_EQ(KeyStatus(issue_state::kIssued), key_state::kIssued);
    // The ids stay those of the registration.
    EXPECT_EQ(Value(QStringLiteral("SELECT std_auto FROM std_tbl")), 1);
}

TEST_F(UserLifecycleTest, RemoteUpdateWaitsBesideTheIssuedRows)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    UpdateRemotely();
    ExpectRows(issue_state::kIssued, {1, 1, 1}, "pending");
    ExpectRows(issue_state::kPending, {1, 1, 1}, "pending");
    // The issued row is touched as well: its key status goes from kIssued to kPending while the
    // update is open, and the new row beside it carries kPendingUpdate.
    EXPECT_EQ(KeyStatus(issue_state::kIssued), key_state::kPending);
    EXPECT_EQ(KeyStatus(issue_state::kPending), key_state::kPendingUpdate);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_issue_status=90 AND operator_id='OP2'")), 1);
    // The state filter leaves out the history row written by the first issue.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl_log WHERE std_issue_status=90")), 1);
}

TEST_F(UserLifecycleTest, ConfirmationTurnsThePendingRowsIntoTheIssuedRows)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    UpdateRemotely();
    Settle(true);
    ExpectRows(issue_state::kPending, {0, 0, 0}, "confirmed");
    ExpectRows(issue_state::kNone, {0, 0, 0}, "confirmed");
    ExpectRows(issue_state::kIssued, {1, 1, 1}, "confirmed");
    EXPECT_EQ(KeyStatus(issue_state::kIssued), key_state::kIssued);
    // Two rows have become one. OP2 in state 10 shows that the survivor holds the updated data and
    // not that of the first issue.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_issue_status=10 AND operator_id='OP2'")), 1);
    // Read back: the confirmed data with its block.
    gUserIssueStatus = issue_state::kIssued;
    ASSERT_EQ(ReadCurrentUser(kName, m_message), 0);
    EXPECT_STREQ(gStdRows[0].operator_id, "OP2");
    // The fixture passes these nine characters to the area row; the explicit length compares them
    // without relying on a terminator.
    EXPECT_EQ(QByteArray(gStdRows[0].std_data.sharedKeys, 9), QByteArray("100000000"));
    EXPECT_STREQ(gLogonRow.logon_data.windowsPassword, "winpass");
}

TEST_F(UserLifecycleTest, FailedRemoteUpdateLeavesAFailedUserRow)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    UpdateRemotely();
    Settle(false);
    // The failed row takes the place of both earlier ones: nothing remains in state 90, and the
    // former issued row of state 10 is gone from user_tbl too.
    EXPECT_EQ(Rows(QStringLiteral("user_tbl"), 9), 1);
    ExpectRows(issue_state::kPending, {0, 0, 0}, "failed");
    EXPECT_EQ(Rows(QStringLiteral("user_tbl"), 10), 0);
}

TEST_F(UserLifecycleTest, CancellingRemovesThePendingUserAndAreaRows)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    UpdateRemotely();
    gRemoteMode = true;  // the cancellation is a remote-menu command
    gUserIssueStatus = issue_state::kPending;
    // The update left its own command code behind. With 0 the deletion leaves no batch open, as
    // checked below; with 209, in the next test, it does.
    CommandCode = 0;
    ASSERT_EQ(ReadCurrentUser(kName, m_message), 0);
    // ReadCurrentUser has loaded the pending row into the global; the deletion works on a copy of
    // it.
    TKavUserRow row = gUserRow;
    ASSERT_EQ(DeleteKavUser(row, m_message), 0) << m_message.toStdString();
    ExpectRows(issue_state::kPending, {0, 0, 0}, "cancelled");
    ExpectRows(issue_state::kIssued, {1, 1, 1}, "cancelled");
    // Cancelling also resets the issued row, whose key status was kPending while the update
    // waited.
    EXPECT_EQ(KeyStatus(issue_state::kIssued), key_state::kIssued);
    EXPECT_FALSE(InBatchMode());
    // The history shows the cancelled user with data status 2.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE issue_status=90 AND data_status=2")), 1);
}

TEST_F(UserLifecycleTest, DeletingANeverIssuedUserRemovesItsAreaRows)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    // A second user shows that the deletion is limited to one: its area id is 2, that of the first
    // user 1.
    ASSERT_EQ(RegisterUser(QStringLiteral("other")), 0);
    gUserIssueStatus = issue_state::kNone;
    CommandCode = 209;
    TKavUserRow row = gUserRow;  // "other", with its two area ids
    ASSERT_EQ(DeleteKavUser(row, m_message), 0) << m_message.toStdString();
    EXPECT_TRUE(InBatchMode());  // the bulk deletion ends the batch itself
    QString message;
    ASSERT_EQ(EndDBBatch(message), 0);
    // These are the rows of the first user.
    ExpectRows(issue_state::kNone, {1, 1, 1}, "deleted");
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=2")), 0);
    // Deleting a user in state kNone writes no history, unlike the cancellation of a pending
    // update.
    EXPECT_EQ(LogRows("user_tbl_log") + LogRows("std_tbl_log"), 0);
    // Deleting it again finds nothing.
    EXPECT_EQ(DeleteKavUser(row, m_message), 11);
}

TEST_F(UserLifecycleTest, RenameChangesTheRowOfTheStateOrReportsNoData)
{
    ASSERT_EQ(RegisterUser(kName), 0);
    Issue();
    gUserIssueStatus = issue_state::kIssued;
    gUserRow.key_status = key_state::kIssued;
    // The new name comes first, the old one second.
    ASSERT_EQ(RenameKavUser(QStringLiteral("sato"), kName, m_message), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username='sato'")), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username='sato'")), 1);
    // An unknown old name gives 11, the code for no data.
    EXPECT_EQ(RenameKavUser(QStringLiteral("suzuki"), QStringLiteral("nobody"), m_message), 11);
    // Now the name exists but has no row in the selected state, which gives 9 and a message
    // instead of 11. The message is cleared first, so the text compared comes from this call.
    gUserIssueStatus = issue_state::kPending;
    m_message.clear();
    EXPECT_EQ(RenameKavUser(QStringLiteral("suzuki"), QStringLiteral("sato"), m_message), 9);
    EXPECT_EQ(m_message, QStringLiteral("ユーザー情報テーブルの更新に失敗しました。"));
}

TEST_F(UserLifecycleTest, ANameWithAnApostropheKeepsItsBlock)
{
    // Unless it is escaped, the apostrophe would end the SQL string literal early, in the write as
    // well as in the read below.
    ASSERT_EQ(RegisterUser(QStringLiteral("o'brien")), 0);
    gUserIssueStatus = issue_state::kNone;
    // The look-up ignores Latin case, while the name in the block comes back as it was registered.
    ASSERT_EQ(ReadCurrentUser(QStringLiteral("O'BRIEN"), m_message), 0) << m_message.toStdString();
    EXPECT_STREQ(gUserRow.user_data.kav_username, "o'brien");
}

}  // namespace
}  // namespace kav::test

// Reading users back: the list kinds with their filters, the logon list, the
// look-ups, and users of one batch that fail alone.

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_query.h"
#include "devices/kav_sim_control.h"
#include "tests/users/users_db_fixture.h"

namespace kav::test {
namespace {

class UserQueryTest : public UsersDbTest {
protected:
    // Leaves six user rows for five users: four in state 0, and zeta in states 10 and 90. Serial
    // and logon names derive from the user name, so a test can tell whose joined columns it got.
    void SetUp() override
    {
        UsersDbTest::SetUp();
        for (const char* name : {"abc", "ab_x", "Abz", "a%c", "zeta"}) {
            UserData data;
            data.serial = QStringLiteral("SER-") + QString::fromLatin1(name);
            data.logonUser = QStringLiteral("L-") + QString::fromLatin1(name);
            ASSERT_EQ(RegisterUser(QString::fromLatin1(name), data), 0) << m_message.toStdString();
        }
        // zeta is issued and has a pending remote update.
        ASSERT_EQ(FirstIssue(QStringLiteral("zeta")), 0);
        ASSERT_EQ(RemoteUpdate(QStringLiteral("zeta")), 0);
        // RemoteUpdate leaves remote mode switched on; the queries are to run without it.
        gRemoteMode = false;
    }

    // Runs one list query and returns its rows as "name/state" in the order delivered. The return
    // code and the full records are optional, and names delivered before an error are still
    // returned, which the tests on foreign blocks rely on.
    QStringList List(int kind, const QString& name, int state = issue_state::kAny, int* rc = nullptr,
                     std::vector<TKavUserRecords>* rows = nullptr, UserBlockCheck check = UserBlockCheck::EveryRow)
    {
        // A list takes its criteria from two places: the state from this global, the list kind
        // from key_status of the filter row.
        gUserIssueStatus = uint16_t(state);
        TKavUserRow filter;
        filter.key_status = int16_t(kind);
        SetAnsiField(filter.kav_username, name);
        QStringList names;
        TKavResult result;
        QString message;
        const int code = QueryUserList(
            filter,
            [&](const TKavUserRecords& r) {
                names << AnsiField(r.user.kav_username) + u'/' + QString::number(r.user.issue_status);
                if (rows) {
                    // Stores a copy, as the record is only lent to the callback by reference.
                    rows->push_back(r);
                }
                return true;
            },
            result, message, check);
        if (rc) {
            *rc = code;
        }
        return names;
    }
};

TEST_F(UserQueryTest, MainListShowsEachUserOnceWithItsNewestStateAndJoinedDates)
{
    std::vector<TKavUserRecords> rows;
    const QStringList names = List(kListMain, QString(), issue_state::kAny, nullptr, &rows);
    // Sorted without Latin case: by bytes, Abz would come first, since A is smaller than a. '%'
    // sorts before 'b', and '_' before a small 'c'. zeta has rows in states 10 and 90 but appears
    // once, with 90.
    EXPECT_EQ(names, QStringList({"a%c/0", "ab_x/0", "abc/0", "Abz/0", "zeta/90"}));
    ASSERT_EQ(rows.size(), 5u);
    // The expiry date the fixture gives to the standard area, reached through the join.
    EXPECT_STREQ(rows[4].std[0].invalid_date, "20301231");
    // Not "L-zeta": the first issue and the update of zeta ran with the default user data, which
    // replaced the logon name of the registration.
    EXPECT_STREQ(rows[4].logon.username, "taro");
    EXPECT_STREQ(rows[0].logon.username, "L-a%c");
    // Only the user block is read: the user name inside it is plain again.
    EXPECT_STREQ(rows[0].user.user_data.kav_username, "a%c");
}

TEST_F(UserQueryTest, AListThatChecksTheFirstBlockOnlyStillEndsOnAForeignFirstRow)
{
    // A block that does not decipher to the database's check value, as one
    // of another QDV.
    const QString foreign = QStringLiteral("UPDATE user_tbl SET user_data=zeroblob(392) WHERE kav_username=");
    // Abz is the fourth row of the list, so three good rows come before the foreign one.
    Exec(foreign + QStringLiteral("'Abz'"));
    int rc = -1;
    // Checking every row ends the list at Abz: the three earlier names were already delivered, and
    // zeta behind it is not reached.
    EXPECT_EQ(List(kListMain, QString(), issue_state::kAny, &rc), QStringList({"a%c/0", "ab_x/0", "abc/0"}));
    EXPECT_EQ(rc, kDbOtherQdv);
    std::vector<TKavUserRecords> rows;
    // Only the block of a%c is checked now, so the foreign block of Abz no longer ends the list.
    EXPECT_EQ(List(kListMain, QString(), issue_state::kAny, &rc, &rows, UserBlockCheck::FirstRow),
              QStringList({"a%c/0", "ab_x/0", "abc/0", "Abz/0", "zeta/90"}));
    EXPECT_EQ(rc, kDbOk);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_STREQ(rows[0].user.user_data.kav_username, "a%c");
    EXPECT_STREQ(rows[3].logon.username, "L-Abz");  // the joined columns are there all the same

    // With the foreign block in the first row, even the lighter check fails, and no name is
    // delivered.
    Exec(foreign + QStringLiteral("'a%c'"));
    EXPECT_EQ(List(kListMain, QString(), issue_state::kAny, &rc, nullptr, UserBlockCheck::FirstRow), QStringList());
    EXPECT_EQ(rc, kDbOtherQdv);
    // Removing the foreign row makes ab_x the first, whose block is good. The error below can then
    // come only from the injected decipher failure, which must be reported as kDbQdvFailed and not
    // as a foreign block.
    Exec(QStringLiteral("DELETE FROM user_tbl WHERE kav_username='a%c'"));
    ASSERT_EQ(KavSimInject("KavQdvNewDecipherDataAnyKey", 1, "0009"), KAV_SIM_OK);
    EXPECT_EQ(List(kListMain, QString(), issue_state::kAny, &rc, nullptr, UserBlockCheck::FirstRow), QStringList());
    EXPECT_EQ(rc, kDbQdvFailed);
}

TEST_F(UserQueryTest, NameFiltersWithAndWithoutWildcards)
{
    // The names of SetUp contain the LIKE characters '_' and '%' on purpose. Unescaped, "ab_*"
    // would also find abc and Abz, and "a%*" would find all four names that begin with a.
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"ab*", {"ab_x/0", "abc/0", "Abz/0"}},  // LIKE ignores Latin case
        {"ab_*", {"ab_x/0"}},                   // the underscore is escaped
        {"a%*", {"a%c/0"}},
        {"a?c", {"a%c/0", "abc/0"}},
        {"ABC", {"abc/0"}},  // equality, without Latin case
        {"a%c", {"a%c/0"}},  // no wildcard: compared as written
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        // State kNone keeps zeta out, whatever the filter says.
        EXPECT_EQ(List(kListAllUsers, QString::fromLatin1(c.filter), issue_state::kNone), c.expected) << c.filter;
    }
    int rc = -1;
    List(kListAllUsers, QStringLiteral("nobody"), issue_state::kNone, &rc);
    // An empty result is told by code 11, not only by the missing callbacks.
    EXPECT_EQ(rc, 11);
}

TEST_F(UserQueryTest, KindsSelectByCardState)
{
    EXPECT_EQ(List(kListNotIssued, QString(), issue_state::kNone), QStringList({"a%c/0", "ab_x/0", "abc/0", "Abz/0"}));
    EXPECT_EQ(List(kListIssuedUsers, QString(), issue_state::kIssued), QStringList({"zeta/10"}));
    // Four rows of state 0 and the two of zeta: unlike the main list, this kind doesn't reduce a
    // user to one row.
    EXPECT_EQ(List(kListUserBlocks, QString(), issue_state::kAny).size(), 6);  // every row of every state
    // Other kinds read the areas: the pending row's areas fall back to nothing missing.
    std::vector<TKavUserRecords> rows;
    EXPECT_EQ(List(kListAllUsers, QStringLiteral("zeta"), issue_state::kPending, nullptr, &rows),
              QStringList({"zeta/90"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].names[0].areaname, "");
    EXPECT_EQ(QByteArray(rows[0].std[0].std_data.sharedKeys, 9), QByteArray("100000000"));
}

TEST_F(UserQueryTest, ACallbackThatStopsEndsTheQueryWithSuccess)
{
    gUserIssueStatus = issue_state::kAny;
    TKavUserRow filter;
    filter.key_status = kListMain;
    int calls = 0;
    TKavResult result;
    QString message;
    // The first call makes calls 1, and 1 < 1 is false, so the callback asks to stop at once. Four
    // more users would follow, yet the result is 0, neither an error nor the 11 of an empty list.
    EXPECT_EQ(QueryUserList(
                  filter, [&](const TKavUserRecords&) { return ++calls < 1; }, result, message),
              0);
    EXPECT_EQ(calls, 1);
}

TEST_F(UserQueryTest, LogonListFiltersOnTheLogonFields)
{
    gUserIssueStatus = issue_state::kNone;
    TKavUserRow user;
    TKavLogonRow logon;
    // The asterisk is the wildcard, while the percent sign stands for itself: only "L-a%c" fits,
    // though "L-abc" would too if it were not escaped. The small l shows that case is ignored.
    SetAnsiField(logon.username, QStringLiteral("l-a%*"));
    QStringList seen;
    TKavResult result;
    QString message;
    ASSERT_EQ(QueryUserLogonList(
                  user, logon,
                  [&](const TKavUserRow& u, const TKavLogonRow& l) {
                      seen << AnsiField(u.kav_username) + u'=' + AnsiField(l.username) + u'=' +
                                  QString::fromLatin1(l.logon_data.windowsPassword);
                      return true;
                  },
                  result, message),
              0)
        << message.toStdString();
    EXPECT_EQ(seen, QStringList({"a%c=L-a%c=winpass"}));
    // Issued users are listed by the logon status of the issued rows.
    gUserIssueStatus = issue_state::kIssued;
    seen.clear();
    // Empty filter rows set no condition on names, so the state alone selects.
    ASSERT_EQ(QueryUserLogonList(
                  TKavUserRow{}, TKavLogonRow{},
                  [&](const TKavUserRow& u, const TKavLogonRow&) {
                      seen << AnsiField(u.kav_username);
                      return true;
                  },
                  result, message),
              0);
    EXPECT_EQ(seen, QStringList({"zeta"}));
}

TEST_F(UserQueryTest, LookUps)
{
    TKavUserRow row;
    QString message;
    // CountUsers takes its criteria from the row it is given and fills the same row with what it
    // found. An empty row sets no criterion.
    EXPECT_EQ(CountUsers(row, message), 0);  // all rows
    SetAnsiField(row.serialno, QStringLiteral("SER-ABC"));
    ASSERT_EQ(CountUsers(row, message), 0);
    EXPECT_STREQ(row.kav_username, "abc");
    TKavUserRow zeta;
    SetAnsiField(zeta.kav_username, QStringLiteral("ZETA"));
    ASSERT_EQ(CountUsers(zeta, message), 0);
    EXPECT_NE(zeta.areas[0].auto_, 0);  // ids of the issued row
    TKavUserRow nobody;
    SetAnsiField(nobody.kav_username, QStringLiteral("nobody"));
    EXPECT_EQ(CountUsers(nobody, message), 11);

    // The pending row is the newest.
    Exec(QStringLiteral("UPDATE user_tbl SET data_date='2099-01-01 00:00:00' WHERE issue_status=90"));
    char name[21] = "zeta";
    // Starts with a value other than the expected one, so an output that is never written would
    // show.
    uint16_t state = 7;
    ASSERT_EQ(GetLatestIssueStatus(name, state, message), 0);
    EXPECT_EQ(state, issue_state::kPending);
    char missing[21] = "nobody";
    // An unknown name is no error here: the call returns 0, and state still holds the value of the
    // call before.
    ASSERT_EQ(GetLatestIssueStatus(missing, state, message), 0);
    EXPECT_EQ(state, issue_state::kPending);

    QStringList names = {QStringLiteral("kept")};
    QStringList serials;
    ASSERT_EQ(ListUserNamesAndSerials(names, serials, message), 0);
    // The lists are appended to, so "kept" stays. There is one entry per row and not per user,
    // which is why zeta counts twice.
    EXPECT_EQ(names.size(), 1 + 6);
    EXPECT_EQ(names.count(QStringLiteral("zeta")), 2);
    EXPECT_EQ(serials.size(), 6);
}

TEST_F(UserQueryTest, AFailingUserOfABatchIsRolledBackAlone)
{
    CommandCode = 206;  // an import keeps one batch for all its users
    QString message;
    ASSERT_EQ(BeginDBBatch(message), 0);
    // A TEMP trigger exists only for the connection that created it, so it has to be made on the
    // batch connection that does the inserts. ABORT undoes just the refused statement and keeps
    // the transaction open; what was written for this user before it must be taken back by the
    // writer.
    ASSERT_TRUE(
        BatchDb().Exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON logon_tbl WHEN "
                                      "NEW.username='bad' BEGIN SELECT RAISE(ABORT,'refused'); END;")));
    UserData bad;
    bad.logonUser = QStringLiteral("bad");
    EXPECT_EQ(RunCommand(QStringLiteral("first"), cmd::kUserImport, issue_state::kNone, issue_state::kNone, false,
                         kStd1AndLogon(kIssue)),
              0);
    EXPECT_EQ(RunCommand(QStringLiteral("second"), cmd::kUserImport, issue_state::kNone, issue_state::kNone, false,
                         kStd1AndLogon(kIssue), bad),
              9);
    EXPECT_EQ(m_message, QStringLiteral("ログオンエリアテーブルの更新に失敗しました。"));
    // The failure must leave the batch usable for the next user.
    EXPECT_EQ(RunCommand(QStringLiteral("third"), cmd::kUserImport, issue_state::kNone, issue_state::kNone, false,
                         kStd1AndLogon(kIssue)),
              0);
    ASSERT_EQ(EndDBBatch(message), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username IN('first','third')")), 2);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username='second'")), 0);
    // Five rows from SetUp, with zeta's now issued, one pending row of zeta, and one each for
    // "first" and "third".
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl")), 5 + 1 + 2);  // no orphan of "second"
    // The ids of the failed user were handed out again: no gap, no reuse.
    EXPECT_EQ(Value(QStringLiteral("SELECT MAX(std_auto) FROM std_tbl")), 7);
    EXPECT_EQ(Value(QStringLiteral("SELECT std_auto FROM autono_tbl")), 7);
}

}  // namespace
}  // namespace kav::test

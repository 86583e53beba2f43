/*
 * Checks how query rows become the lines of the user list. BuildListItem turns one row into
 * display texts, with the key status worked out by KeyStateOf and KeyStatusText. UserListLoader
 * takes rows one after another, keeps a single line per user in a TUserDataList and asks once when
 * a limit is reached. The list finds its lines by user name, and that lookup has to stay right
 * through every change of the lines. The helpers Row and At supply short rows with dates of one
 * month, so that only the values under test differ.
 */
#include "app/users/user_list_data.h"
#include "core/state/named_codes.h"

#include <gtest/gtest.h>
#include <vector>

namespace kav {
namespace {

// Only the name, date and two states are set; areas, serial and expiry keep their defaults until a
// test fills them in.
UserListQueryRow Row(const QString& name, const QDateTime& date, int keyStatus = key_state::kNone,
                     uint16_t issue = issue_state::kNone)
{
    UserListQueryRow row;
    row.userName = name;
    row.dataDate = date;
    row.keyStatus = keyStatus;
    row.issueStatus = issue;
    return row;
}

QDateTime At(int day, int hour = 10)
{
    return QDateTime(QDate(2026, 5, day), QTime(hour, 0));
}

// The text comes in two steps: key status and areas give a state, then the issue status may add
// the note about a failed remote update. With kIssued a single area that is no longer new is
// enough for "発行済み", while kNone and kEmpty stay "未発行" whatever the areas say.
TEST(UserListKeyState, TextsByKeyStatusAndAreas)
{
    const std::array<int32_t, kAreaCount> none{};
    std::array<int32_t, kAreaCount> two{};
    two[0] = 5;
    two[4] = 7;
    std::array<uint16_t, kAreaCount> allNew{};
    allNew[0] = 1;
    allNew[4] = 1;
    std::array<uint16_t, kAreaCount> oneIssued = allNew;
    // One area stays new (1) and the other is in state 4, so the two arrays differ in exactly the
    // area that decides between the two texts.
    oneIssued[4] = 4;
    namespace is = issue_state;
    namespace ks = key_state;
    // A value outside the named states must give an empty text and not fall into one of the
    // others.
    constexpr int kUnknownKeyState = 7;
    struct Case {
        int keyStatus;
        std::array<int32_t, kAreaCount> ids;
        std::array<uint16_t, kAreaCount> states;
        uint16_t issue;
        const char* text;
    } cases[] = {
        {ks::kNone, two, oneIssued, is::kNone, "未発行"},
        {ks::kIssued, two, allNew, is::kNone, "未発行"},
        {ks::kIssued, two, oneIssued, is::kIssued, "発行済み"},
        {ks::kIssued, none, {}, is::kNone, "未発行"},  // no area: every area (none) is new
        {ks::kPending, none, {}, is::kIssued, "未発行(※1)"},
        {ks::kPending, two, oneIssued, is::kIssued, "発行済み(※1)"},
        {ks::kPendingOnEmpty, two, oneIssued, is::kIssued, "発行済み(※1)"},
        {ks::kPendingUpdate, none, {}, is::kIssued, "発行済み(※1)"},
        {ks::kEmpty, two, oneIssued, is::kIssued, "未発行"},
        {ks::kPendingInvalidate, two, oneIssued, is::kIssued, "未発行(※1)"},
        {kUnknownKeyState, two, oneIssued, is::kIssued, ""},
        {ks::kIssued, two, oneIssued, is::kFailed, "発行済み(リモート更新失敗)"},
        {ks::kNone, none, {}, is::kFailed, "未発行(リモート更新失敗)"},
    };
    for (const Case& c : cases) {
        const QString text = KeyStatusText(KeyStateOf(c.keyStatus, c.ids, c.states), c.issue);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.keyStatus << " issue " << c.issue;
    }
}

TEST(UserListRow, AreaMarksSerialExpiryAndDate)
{
    UserListQueryRow row = Row("yamada", At(3, 9), key_state::kIssued, issue_state::kIssued);
    // Ids other than 0 stand at the indexes 0, 4 and 6, the same places where the circles are
    // expected below.
    row.areaIds = {1, 0, 0, 0, 2, 0, 3, 0, 0};
    row.areaStates = {4, 0, 0, 0, 4, 0, 4, 0, 0};
    row.serialNo = "0123456789ABCDEF";
    // The nearest date is picked wherever it stands. The empty entry and "abc" are passed over,
    // and of the three dates left 20261231 is the earliest, shown as 2026/12/31.
    row.expiry = {"20270101", "", "abc", "20261231", "20990101"};
    row.logonUserName = "tyamada";
    const TDataListItem item = BuildListItem(row);
    // The hour has no leading zero, while month, day, minute and second do.
    EXPECT_EQ(item.texts[ColDataDateTime], "2026/05/03 9:00:00");
    EXPECT_EQ(item.texts[ColKeyStatus], "発行済み");
    EXPECT_EQ(item.texts[ColLogonUserName], "tyamada");
    const QString marks[] = {"○", "―", "―", "―", "○", "―", "○", "―", "―"};
    for (int i = 0; i < kAreaCount; ++i) {
        EXPECT_EQ(item.texts[static_cast<size_t>(ColStd1 + i)], marks[i]) << i;
    }
    EXPECT_EQ(item.texts[ColSerialNo], "0123456789ABCDEF");
    EXPECT_EQ(item.texts[ColExpiration], "2026/12/31");

    // The area ids and states are left in place, so only the issue status can take the mark away.
    row.issueStatus = issue_state::kNone;  // never issued: no area is marked
    EXPECT_EQ(BuildListItem(row).texts[ColStd1], "―");
    row.expiry = {};
    EXPECT_EQ(BuildListItem(row).texts[ColExpiration], "");
    row.dataDate = QDateTime();
    EXPECT_EQ(BuildListItem(row).texts[ColDataDateTime], "");
}

// Both orders of arrival must end in the same single line, since the loader cannot count on rows
// coming sorted by date.
TEST(UserListLoader, NewestRowOfAUserWinsWhicheverComesFirst)
{
    for (bool newerFirst : {true, false}) {
        TUserDataList list;
        UserListLoader loader(list, {});
        UserListQueryRow older = Row("sato", At(1), key_state::kNone, issue_state::kNone);
        UserListQueryRow newer = Row("sato", At(2), key_state::kIssued, issue_state::kIssued);
        newer.serialNo = "00000000000000AA";
        EXPECT_TRUE(loader.AddRow(newerFirst ? newer : older));
        // True means that loading may go on, not that the row was taken: with the newer row first,
        // the older one is dropped here and the result is still true.
        EXPECT_TRUE(loader.AddRow(newerFirst ? older : newer));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Get(0).SerialNo(), "00000000000000AA");
        EXPECT_EQ(list.Get(0).issueStatus, issue_state::kIssued);
        // The counter follows the listed users and not the rows read, so two rows of one user
        // count as one.
        EXPECT_EQ(loader.Counter(), 1);
    }
}

// With equal dates the row that arrives later wins, so the order of the query decides.
TEST(UserListLoader, SameDateReplaces)
{
    TUserDataList list;
    UserListLoader loader(list, {});
    UserListQueryRow first = Row("ito", At(4), key_state::kNone, issue_state::kNone);
    UserListQueryRow second = Row("ito", At(4), key_state::kNone, issue_state::kPending);
    EXPECT_TRUE(loader.AddRow(first));
    EXPECT_TRUE(loader.AddRow(second));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0).issueStatus, issue_state::kPending);
    EXPECT_EQ(list.IndexOf("ITO"), -1);  // names are matched exactly
}

TEST(UserListLoader, UndatedRowsMeetingDatedRowsLeaveTheNewestDatedRow)
{
    // Rows of one user in query order (day 0: the stored date is not valid);
    // the one listed row is that of `wins` (its issue status marks it).
    struct Case {
        std::vector<int> days;
        uint16_t wins;
    } cases[] = {
        {{5, 0, 3}, 0},     // an undated row never displaces a dated one; the older dated row stays out
        {{0, 3, 5}, 2},     // dated rows replace the undated one, the newer last
        {{0, 5, 3}, 1},     // ... and an older one arriving later is ignored
        {{5, 0, 0, 3}, 0},  // several undated rows
        {{0, 0}, 1},        // two undated rows: the later one
        {{3, 0, 5, 0}, 2},
    };
    for (const Case& c : cases) {
        TUserDataList list;
        UserListLoader loader(list, {});
        for (size_t i = 0; i < c.days.size(); ++i) {
            const int day = c.days[i];
            // The index of the row is stored as its issue status, which lets the check below tell
            // which row survived. In {0, 5, 3} the winner is 1, the row of day 5.
            EXPECT_TRUE(loader.AddRow(Row("kato", day ? At(day) : QDateTime(), 0, static_cast<uint16_t>(i))));
        }
        ASSERT_EQ(list.Count(), 1) << c.days.size();
        EXPECT_EQ(list.Get(0).issueStatus, c.wins) << c.days.size() << " rows, winner " << c.wins;
        EXPECT_EQ(loader.Counter(), 1);
    }
}

// Refusing at the limit must stop the load without losing what is already listed. The 101st user
// brings up the question, and its row is not added.
TEST(UserListLoader, LimitQuestionAnsweredNoKeepsTheRowsSoFar)
{
    TUserDataList list;
    int asked = 0;
    UserListLoader::Options options;
    options.limitCount = 100;
    options.askContinue = [&asked] {
        ++asked;
        return false;
    };
    UserListLoader loader(list, options);
    int added = 0;
    for (int i = 0; i < 150; ++i) {
        // The number is padded to three digits, giving u000 to u149, so u050 used further down is
        // one of the listed users.
        if (!loader.AddRow(Row(QString("u%1").arg(i, 3, 10, QChar('0')), At(1)))) {
            break;
        }
        ++added;
    }
    EXPECT_EQ(added, 100);
    EXPECT_EQ(list.Count(), 100);
    EXPECT_EQ(asked, 1);

    // A newer row of a listed user at the limit replaces it without asking.
    EXPECT_TRUE(loader.AddRow(Row("u050", At(2))));
    EXPECT_EQ(asked, 1);
}

// Thirty users against a limit of 10 pass it by twenty rows, yet a Yes counts for the rest of the
// load. With limitInForce off the same callback is set but must not be called.
TEST(UserListLoader, YesGoesOnAndAsksOnceAndAllAsksNever)
{
    for (bool limit : {true, false}) {
        TUserDataList list;
        int asked = 0;
        UserListLoader::Options options;
        options.limitInForce = limit;
        options.limitCount = 10;
        options.askContinue = [&asked] {
            ++asked;
            return true;
        };
        UserListLoader loader(list, options);
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(loader.AddRow(Row(QString::number(i), At(1))));
        }
        EXPECT_EQ(list.Count(), 30);
        EXPECT_EQ(asked, limit ? 1 : 0);
    }
}

// The lookup by name has to follow each kind of change; a stale entry would lead to another user's
// line.
TEST(TUserDataList, IndexFollowsPutDeleteAndReorder)
{
    TUserDataList list;
    for (const char* name : {"a", "b", "c"}) {
        TDataListItem item;
        item.texts[ColUserName] = name;
        list.Add(item);
    }
    list.Delete(0);
    EXPECT_EQ(list.IndexOf("a"), -1);
    // Deleting the first line moves the others up, so "c" goes from 2 to 1.
    EXPECT_EQ(list.IndexOf("c"), 1);
    // The name is changed on a copy and handed back through Put, which gives the list the chance
    // to drop the old name and enter the new one.
    TDataListItem renamed = list.Get(0);
    renamed.texts[ColUserName] = "bb";
    list.Put(0, renamed);
    EXPECT_EQ(list.IndexOf("b"), -1);
    EXPECT_EQ(list.IndexOf("bb"), 0);
    list.Reorder({1, 0});
    EXPECT_EQ(list.IndexOf("c"), 0);
    EXPECT_EQ(list.Get(1).UserName(), "bb");
}

// A width is the reference width divided by a factor of the column, so the sample widths are
// chosen to come out as whole numbers.
TEST(UserListColumns, WidthsFromTheReferenceWidth)
{
    EXPECT_EQ(UserListColumnWidth(ColUserName, 690), 150);  // 690 / 4.6
    EXPECT_EQ(UserListColumnWidth(ColLogon, 696), 60);      // 696 / 11.6
    EXPECT_EQ(UserListColumnWidth(ColSerialNo, 540), 100);
    EXPECT_EQ(UserListColumnCaption(ColExpiration), "最も近い有効期限");
    EXPECT_EQ(UserListColumnSortKey(ColSerialNo), 3);
    EXPECT_EQ(UserListColumnSortKey(ColLogonUserName), 0);
}

}  // namespace
}  // namespace kav

#include "card/driver/kav_result_rows.h"
#include "core/state/named_codes.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

struct Fixture {
    std::array<ResultArea, kAreaCount> areas{};
    ResultUserState user;
    ResultUserState saved;

    void Area(int i, uint16_t task, uint16_t status, int32_t id, uint16_t savedStatus, AreaOutcome outcome)
    {
        areas[std::size_t(i)].task = task;
        areas[std::size_t(i)].name = QStringLiteral("A%1").arg(i);
        areas[std::size_t(i)].outcome = outcome;
        user.areaSlots[std::size_t(i)] = {1, status, id};
        saved.areaSlots[std::size_t(i)] = {0, savedStatus, id};
    }
    void Fail(int i) { areas[std::size_t(i)].result = {kKindCard, 0x6a82, 0x0A021003}; }
};

std::vector<std::pair<int, QString>> Rows(const ResultFill& fill)
{
    std::vector<std::pair<int, QString>> rows;
    for (const ResultRow& row : fill.rows) {
        rows.emplace_back(row.area, row.status);
    }
    return rows;
}

using Rows_t = std::vector<std::pair<int, QString>>;

TEST(ResultRows, FailureAtStd2RollsBackItAndTheAbandonedLogonArea)
{
    Fixture f;
    f.Area(AreaStd1, 301, 4, 0, 0, AreaOutcome::Succeeded);
    f.Area(AreaStd2, 301, 4, 12, 1, AreaOutcome::Failed);
    f.Area(AreaLogon, 302, 5, 14, 2, AreaOutcome::NotRun);
    f.Fail(AreaStd2);
    f.user.keyStatus = key_state::kEmpty;
    f.saved.keyStatus = key_state::kIssued;
    f.user.fingerprint = 1;
    f.saved.fingerprint = 0;
    const ResultFill fill = FillResultRows(f.areas, f.user, f.saved, 300, false, false);
    EXPECT_EQ(Rows(fill), (Rows_t{{0, "成功"}, {1, "失敗"}, {4, "中止"}}));
    EXPECT_TRUE(fill.failed);
    EXPECT_TRUE(fill.succeeded);
    EXPECT_FALSE(fill.rows[1].message.isEmpty());
    EXPECT_FALSE(fill.rows[1].message.contains("\r\n\r\n"));
    // std1 reached the card and keeps its slot.
    EXPECT_EQ(f.user.areaSlots[AreaStd1].update, 1);
    EXPECT_EQ(f.user.areaSlots[AreaStd1].status, 4);
    // std2 (with a row id) and the logon update stay registered as they were saved.
    EXPECT_EQ(f.user.areaSlots[AreaStd2].update, 0);
    EXPECT_EQ(f.user.areaSlots[AreaStd2].status, 1);
    EXPECT_EQ(f.user.areaSlots[AreaLogon].update, 0);
    EXPECT_EQ(f.user.areaSlots[AreaLogon].status, 2);
    EXPECT_EQ(f.user.keyStatus, key_state::kIssued);
    EXPECT_EQ(f.user.fingerprint, 0);
}

TEST(ResultRows, OnlyAreasThatRanShowSuccess)
{
    // An area with an empty result that never went to the card is no success.
    Fixture f;
    f.Area(AreaStd1, 301, 5, 3, 2, AreaOutcome::NotRun);  // issue asked, but the slot says update: not written
    f.Area(AreaStd3, 302, 5, 7, 2, AreaOutcome::Failed);
    f.Area(AreaExt1, 301, 4, 0, 0, AreaOutcome::NotRun);
    f.Fail(AreaStd3);
    f.user.issueStatus = issue_state::kIssued;
    f.saved.issueStatus = issue_state::kNone;
    f.user.keyStatus = key_state::kPending;
    f.saved.keyStatus = key_state::kNone;
    const ResultFill fill = FillResultRows(f.areas, f.user, f.saved, 300, false, false);
    EXPECT_EQ(Rows(fill), (Rows_t{{2, "失敗"}, {6, "中止"}}));
    EXPECT_FALSE(fill.succeeded);
    // Nothing went through: the user's states go back too.
    EXPECT_EQ(f.user.issueStatus, issue_state::kNone);
    EXPECT_EQ(f.user.keyStatus, key_state::kNone);
    EXPECT_EQ(f.user.areaSlots[AreaExt1].update, 0);  // a new area without a row id is dropped
    EXPECT_EQ(f.user.areaSlots[AreaExt1].status, 0);
    EXPECT_EQ(f.user.areaSlots[AreaStd1].status, 5);  // before the failure: not rolled back
}

TEST(ResultRows, AreasWithoutUpdateOrTaskGetNoRowAndKeepTheirSlots)
{
    Fixture f;
    f.Area(AreaStd1, 302, 5, 3, 2, AreaOutcome::Failed);
    f.Fail(AreaStd1);
    f.Area(AreaStd2, 300, 5, 4, 2, AreaOutcome::NotRun);
    f.Area(AreaStd3, 302, 5, 5, 2, AreaOutcome::NotRun);
    f.user.areaSlots[AreaStd3].update = 0;
    const ResultFill fill = FillResultRows(f.areas, f.user, f.saved, 300, false, false);
    EXPECT_EQ(Rows(fill), (Rows_t{{0, "失敗"}}));
    EXPECT_EQ(f.user.areaSlots[AreaStd2].status, 5);
    EXPECT_EQ(f.user.areaSlots[AreaStd3].status, 5);
}

TEST(ResultRows, PasswordPreCheckHidesAreasToBeIssued)
{
    Fixture f;
    f.Area(AreaStd1, 301, 4, 0, 0, AreaOutcome::NotRun);
    f.Area(AreaStd2, 305, 5, 9, 2, AreaOutcome::NotRun);
    f.Fail(AreaStd2);
    f.Area(AreaStd3, 301, 4, 0, 0, AreaOutcome::NotRun);
    f.Area(AreaLogon, 305, 5, 11, 2, AreaOutcome::NotRun);
    const ResultFill fill = FillResultRows(f.areas, f.user, f.saved, 300, true, false);
    EXPECT_EQ(Rows(fill), (Rows_t{{1, "失敗"}, {4, "中止"}}));
    EXPECT_EQ(f.user.areaSlots[AreaStd3].status, 0);  // no row, still rolled back
    EXPECT_EQ(f.user.areaSlots[AreaStd1].status, 4);
}

TEST(ResultRows, Command311KeepsAFailedIssueWithARowId)
{
    Fixture f;
    f.Area(AreaStd1, 301, 4, 21, 3, AreaOutcome::Failed);
    f.Fail(AreaStd1);
    f.Area(AreaStd2, 301, 4, 22, 3, AreaOutcome::NotRun);
    (void)FillResultRows(f.areas, f.user, f.saved, 311, false, false);
    EXPECT_EQ(f.user.areaSlots[AreaStd1].status, 4);
    EXPECT_EQ(f.user.areaSlots[AreaStd2].status, 4);
}

TEST(ResultRows, AnAreaWithARowThatMissedTheCardStaysRegistered)
{
    // The failed and the abandoned area of a run, each with its row id: a
    // first issue takes them along to the issued rows as data not on the
    // card; a later run leaves them as they were saved. Never removed.
    const struct {
        bool firstIssue;
        uint16_t update;
        uint16_t status;
    } cases[] = {{true, 1, 1}, {false, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstIssue);
        Fixture f;
        f.Area(AreaStd1, 301, 4, 21, 2, AreaOutcome::Succeeded);
        f.Area(AreaStd2, 301, 4, 22, 2, AreaOutcome::Failed);
        f.Fail(AreaStd2);
        f.Area(AreaLogon, 301, 4, 23, 2, AreaOutcome::NotRun);
        (void)FillResultRows(f.areas, f.user, f.saved, 300, false, c.firstIssue);
        EXPECT_EQ(f.user.areaSlots[AreaStd1].status, 4);
        for (int area : {int(AreaStd2), int(AreaLogon)}) {
            EXPECT_EQ(f.user.areaSlots[std::size_t(area)].update, c.update) << area;
            EXPECT_EQ(f.user.areaSlots[std::size_t(area)].status, c.status) << area;
            EXPECT_NE(f.user.areaSlots[std::size_t(area)].areaId, 0) << area;
        }
    }
}

TEST(ResultRows, Captions)
{
    const struct {
        int code;
        const char* remote;
        const char* local;
    } rows[] = {{300, "リモート発行／更新／削除", "発行／更新／削除"},
                {303, "無効化", "無効化"},
                {304, "リモート発行者パスワード変更", "発行者パスワード変更"},
                {305, "リモート所有者パスワード変更", "所有者パスワード変更"},
                {306, "連続発行", "連続発行"},
                {307, "連続更新", "連続更新"},
                {308, "連続削除", "連続削除"},
                {310, "読み込み追加", "読み込み追加"},
                {309, "before", "before"},
                {311, "before", "before"}};
    for (const auto& row : rows) {
        EXPECT_EQ(ResultCaption(row.code, true, "before"), QString::fromUtf8(row.remote)) << row.code;
        EXPECT_EQ(ResultCaption(row.code, false, "before"), QString::fromUtf8(row.local)) << row.code;
    }
}

}  // namespace
}  // namespace kav

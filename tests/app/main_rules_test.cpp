#include "app/command_table.h"
#include "app/dialog_rules.h"
#include "app/main_options.h"
#include "app/menu_rules.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>

namespace kav {
namespace {

TEST(CommandTable, FlagsBySelectionAndRemoteMode)
{
    const PreparedCommand issue = PrepareCommandFlags(cmd::kKeyIssue, true, false);
    EXPECT_TRUE(issue.needsUser && issue.cardCheck && issue.refresh && issue.loadSelectedUser);
    EXPECT_FALSE(issue.remoteMode);
    EXPECT_EQ(issue.completionText, "認証キーの発行処理が完了しました。");

    // In remote mode the card is never read for the remote-capable commands.
    for (int16_t code : {cmd::kKeyIssue, cmd::kKeyInvalidate, cmd::kPassChangeIssuer, cmd::kPassChangeOwner}) {
        const PreparedCommand remote = PrepareCommandFlags(code, true, true);
        EXPECT_TRUE(remote.remoteMode) << code;
        EXPECT_FALSE(remote.cardCheck) << code;
    }
    // Not remote-capable: remote mode stays off and the card is still checked.
    const PreparedCommand write = PrepareCommandFlags(cmd::kWriteToKey, true, true);
    EXPECT_FALSE(write.remoteMode);
    EXPECT_TRUE(write.cardCheck);

    // Without a selected row nothing is loaded and the user is not needed.
    const PreparedCommand noRow = PrepareCommandFlags(cmd::kUserUpdate, false, false);
    EXPECT_FALSE(noRow.needsUser || noRow.loadSelectedUser);
    EXPECT_TRUE(noRow.refresh);

    const PreparedCommand rename = PrepareCommandFlags(cmd::kChangeUserName, true, false);
    EXPECT_TRUE(rename.loadSelectedUser);
    EXPECT_FALSE(rename.needsUser);

    EXPECT_EQ(PrepareCommandFlags(cmd::kUserNew, false, false).issueStatus, std::optional<uint16_t>(0));
    EXPECT_EQ(PrepareCommandFlags(cmd::kContinuousUpdate, false, false).issueStatus, std::optional<uint16_t>(10));
    EXPECT_FALSE(PrepareCommandFlags(cmd::kUserUpdate, true, false).issueStatus.has_value());
    EXPECT_FALSE(FindCommandSpec(999).has_value());
    EXPECT_EQ(IssueStatusForFirstIssue(0), 20);
    EXPECT_EQ(IssueStatusForFirstIssue(10), 10);
}

TDataListItem Row(KeyState state, const QString& serial, uint16_t issue = 10)
{
    TDataListItem item;
    item.keyState = state;
    item.texts[ColSerialNo] = serial;
    item.issueStatus = issue;
    return item;
}

TEST(RowCommands, StatesFromKeyStateAndSerialNeverFromText)
{
    using R = RowCommand;
    EXPECT_EQ(RowCommandStatesFor(nullptr, true), RowCommandStates{});

    const TDataListItem fresh = Row(KeyState::NotIssued, "  ");
    const RowCommandStates a = RowCommandStatesFor(&fresh, false);
    EXPECT_TRUE(IsOn(a, R::Update) && IsOn(a, R::Issue) && IsOn(a, R::SpareCard) && IsOn(a, R::Delete));
    EXPECT_FALSE(IsOn(a, R::PassChange) || IsOn(a, R::Invalidate));

    const TDataListItem withSerial = Row(KeyState::NotIssued, "00000000000000AB");
    const RowCommandStates b = RowCommandStatesFor(&withSerial, true);
    EXPECT_TRUE(IsOn(b, R::Issue));
    EXPECT_FALSE(IsOn(b, R::Update) || IsOn(b, R::SpareCard) || IsOn(b, R::PassChange) || IsOn(b, R::Invalidate));

    const TDataListItem issued = Row(KeyState::IssuedMark, "00000000000000AB");
    EXPECT_TRUE(IsOn(RowCommandStatesFor(&issued, false), R::PassChange));
    EXPECT_FALSE(IsOn(RowCommandStatesFor(&issued, false), R::Invalidate));
    EXPECT_TRUE(IsOn(RowCommandStatesFor(&issued, true), R::Invalidate));

    // A failed remote update marks the text, not the state: still never issued.
    TDataListItem failed = Row(KeyState::NotIssued, "", 9);
    failed.texts[ColKeyStatus] = "未発行(リモート更新失敗)";
    const RowCommandStates c = RowCommandStatesFor(&failed, true);
    EXPECT_TRUE(IsOn(c, R::Update));
    EXPECT_FALSE(IsOn(c, R::PassChange) || IsOn(c, R::Invalidate));
}

TEST(MainOptions, PathsAndCounts)
{
    EXPECT_EQ(DefaultDatabasePath("/opt/kav", "12345"), "/opt/kav/DB Files/12345-tokendeskdb.kvdb");
    EXPECT_EQ(DefaultDatabasePath("/opt/kav", ""), "/opt/kav/DB Files/tokendeskdb.kvdb");
    EXPECT_EQ(EffectiveUserCount(0), 100);
    EXPECT_EQ(EffectiveUserCount(250), 250);
    EXPECT_EQ(UserCountFromCaption("250"), 250);
    EXPECT_EQ(UserCountFromCaption("x"), 100);

    test::TempWorld world;
    const QString existing = world.File("users.KVDB");
    ASSERT_TRUE(test::WriteAll(existing, "x"));
    EXPECT_EQ(DatabasePathWithExtension(existing), existing);
    EXPECT_EQ(DatabasePathWithExtension(world.File("new.KVDB")), world.File("new.KVDB.kvdb"));
    EXPECT_EQ(DatabasePathWithExtension(world.File("a.kvdb")), world.File("a.kvdb"));
    EXPECT_EQ(DatabasePathWithExtension(world.File("a")), world.File("a.kvdb"));
}

TEST(MainOptions, StatusBarLayoutOfTheDesignedWidth)
{
    const StatusBarLayout layout = ComputeStatusBarLayout(694);
    EXPECT_EQ(layout.panel0, 267);
    EXPECT_EQ(layout.panel1, 136);
    EXPECT_EQ(layout.fieldLeft, 267 + 136 + 4);
    EXPECT_EQ(layout.fieldTop, 3);
    EXPECT_EQ(layout.fieldWidth, 694 - 267 - 136 - 8);
}

TEST(DialogRules, InitialChoicesAndVersionTexts)
{
    const VersionFlagTexts defaults = VersionTextsFor(InitialChoices{});
    EXPECT_EQ(defaults.fixedIssuerPassword, "1");
    EXPECT_EQ(defaults.winPassVersion, "50");
    EXPECT_EQ(VersionTextsFor({true, true, false}).winPassVersion, "40");

    const VersionDialogTexts none = VersionDialogTextsFor("1.0.1.36", {});
    EXPECT_EQ(none.appVersion, "Kav Keydesk Ver.1.0.1.36");
    EXPECT_EQ(none.fixedIssuerPassword, "ユーザー入力");
    EXPECT_EQ(none.winPassVersion, "旧バージョン（14桁）");
    const VersionDialogTexts db = VersionDialogTextsFor("1.0.1.36", defaults);
    EXPECT_EQ(db.fixedIssuerPassword, "自動生成(固定化)");
    EXPECT_EQ(db.winPassVersion, "通常バージョン（20桁）");
    EXPECT_EQ(VersionDialogTextsFor("", defaults).appVersion, "Ver.");
}

}  // namespace
}  // namespace kav

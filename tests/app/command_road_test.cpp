// The command road against a real database and the simulated card: the
// selected user read in full, the card in the reader checked against it, the
// pending-remote and fixed-group refusals, the card session always closed.
#include "app/command_road.h"
#include "card/records/kav_card_state.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

// Run joins preparation and check the way a command would go through them. The flags stay in
// m_flags after it, so a test can still look at what the road decided. The serial of the card in
// the reader is m_serial, set up anew for each test.
class CommandRoadTest : public DeskTest {
protected:
    // Prepares and checks the command on the selected user; the messages shown.
    bool Run(int16_t code, const QString& user, bool remote = false)
    {
        // PrepareCommand is not handed the code, so the global must be set before it is called.
        CommandCode = code;
        // An empty name stands for no selection, as in the run of command 310 below.
        const RoadSelection selection{!user.isEmpty(), user};
        if (!PrepareCommand(m_flags, selection, remote)) {
            return false;
        }
        // A refusal in either step gives the same false; tests tell the two apart by the messages
        // shown.
        return CheckBeforeCommand(m_flags, selection);
    }
    // Reads the current user row, not the reader, so it shows which serial the run left in the
    // row.
    QString Serial() const { return QString::fromLatin1(gUserRow.serialno); }
    PreparedCommand m_flags;
};

TEST_F(CommandRoadTest, CardOfTheUserPassesAndTheSessionIsClosed)
{
    // The user exists in the database only and nothing was issued to the card, which is why the
    // status expected below is a first issue.
    AddUser("alice", m_serial);
    ASSERT_TRUE(Run(300, "alice"));
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty());
    EXPECT_EQ(gUserIssueStatus, issue_state::kFirst);  // never issued: a first issue
    EXPECT_EQ(gCardKind, 1);
    EXPECT_EQ(Serial(), m_serial);
    EXPECT_EQ(QString::fromLatin1(gUserRow.user_data.serialno), m_serial);
    // The fixture gave the logon area this name and cleared the rows after writing, so finding it
    // here proves that it was read back from the database.
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gLogonRow.username), "taro");  // read with all areas
    EXPECT_EQ(gCardOpen, 0);
    EXPECT_EQ(gCompletionText, "認証キーの発行処理が完了しました。");
    EXPECT_TRUE(m_flags.refresh);
}

TEST_F(CommandRoadTest, CardAbsentAskedForThenCancelled)
{
    AddUser("alice", m_serial);
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    // The answer is queued before the run because the request for a card is answered while Run is
    // still working.
    m_ui.service.PushAnswer(MsgCancel);
    EXPECT_FALSE(Run(300, "alice"));
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"認証キーをセットしてください。", "中止しました。"}));
    EXPECT_EQ(m_ui.service.Messages()[1].icon, MsgIcon::Error);
    EXPECT_EQ(gCardOpen, 0);
}

TEST_F(CommandRoadTest, WrongCardIsRefused)
{
    AddUser("alice", "0123456789ABCDEF");
    EXPECT_FALSE(Run(303, "alice"));
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"選択したKavユーザーと認証キーの情報が異なります。"}));
    EXPECT_EQ(gCardOpen, 0);
}

TEST_F(CommandRoadTest, CardOfAnotherUserRefusedForIssueButAcceptedForReading)
{
    // The card in the reader is bound to bob. Issuing it to carol would give one serial to two
    // users, so command 300 is refused; command 310 has no selection to compare with and accepts
    // it.
    AddUser("bob", m_serial);
    AddUser("carol");
    EXPECT_FALSE(Run(300, "carol"));
    ASSERT_EQ(m_ui.service.MessageTexts().size(), 1);
    EXPECT_TRUE(m_ui.service.MessageTexts()[0].startsWith("Kavユーザー名「bob」で既に当該認証キー"));

    m_ui.service.Clear();
    // Reset so that the true expected below can only come from the second run.
    gKeyRegistered = false;
    EXPECT_TRUE(Run(310, QString()));
    EXPECT_TRUE(gKeyRegistered);
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty());
}

TEST_F(CommandRoadTest, UserWithoutCardAdoptsAFreeCard)
{
    // No user of the new database holds the card's serial, so the check puts it into dave's row.
    AddUser("dave");
    ASSERT_TRUE(Run(311, "dave"));
    EXPECT_EQ(Serial(), m_serial);
    EXPECT_EQ(gCardOpen, 0);
}

TEST_F(CommandRoadTest, RemoteModeNeverTouchesTheCard)
{
    // This serial differs from the card's, so the run could not pass if the card were compared.
    AddUser("alice", "0123456789ABCDEF");
    // Set-up has already worked with the simulated devices; without this its calls could be
    // counted against the run.
    ClearJournal();
    EXPECT_TRUE(Run(300, "alice", true));
    EXPECT_TRUE(gRemoteMode);
    EXPECT_EQ(gCardKind, 0);
    for (const QString& procedure : JournalProcedures()) {
        EXPECT_FALSE(procedure.startsWith("KavIc")) << procedure.toStdString();
    }
}

TEST_F(CommandRoadTest, PendingRemoteUpdateRefusesTheCardCommands)
{
    struct Case {
        int16_t code;
        const char* text;
        bool refreshAfter;
    };
    const Case cases[] = {
        {300, "リモート更新が完了していないため発行作業を行うことができません。", true},
        {303, "リモート更新が完了していないため無効化機能は使用できません。", false},
        {311, "リモート更新が完了していないデータから書き出し発行を行うことはできません。", false},
    };
    for (const Case& c : cases) {
        m_ui.service.Clear();
        CommandCode = c.code;
        // The flags are made directly and the card check is switched off, so that the pending
        // status set below is what stops the command. No user is loaded, which would replace that
        // status.
        m_flags = PrepareCommandFlags(c.code, false, true);
        m_flags.cardCheck = false;
        gUserIssueStatus = issue_state::kPending;
        EXPECT_FALSE(CheckBeforeCommand(m_flags, {}));
        ASSERT_EQ(m_ui.service.MessageTexts().size(), 1) << c.code;
        EXPECT_TRUE(m_ui.service.MessageTexts()[0].startsWith(QString::fromUtf8(c.text))) << c.code;
        EXPECT_TRUE(m_ui.service.MessageTexts()[0].endsWith("から実行してください。"));
        // Only the refused issue, command 300, still leaves the refresh flag set.
        EXPECT_EQ(m_flags.refresh, c.refreshAfter) << c.code;
    }
}

TEST_F(CommandRoadTest, NoSelectedUserIsRefusedWhereTheCommandLoadsOne)
{
    EXPECT_FALSE(LoadSelectedUser({}, QString()));
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"ユーザーが選択されてないため処理を続行できません。"}));
}

TEST(FixedLogonGroup, PartBeforeTheSemicolonMustBeInTheList)
{
    // Commas and blanks both separate names, and quotes keep a blank inside one: this gives Sales,
    // Dev Ops, Admin and 営業. So "Dev" alone fails, while "sALES;1001000" is cut to "sALES" and
    // matches without regard to case. A group with nothing before the semicolon passes.
    const QString list = QStringLiteral("Sales,\"Dev Ops\" Admin 営業");
    struct Case {
        const char* group;
        bool allowed;
    };
    const Case cases[] = {
        {"Sales", true},      {"sALES;1001000", true}, {"Dev Ops", true},  {"Admin;x;y", true},
        {"", true},           {";1001000", true},      {"Dev", false},     {"Other", false},
        {"営業", true},       {"Sales2", false},       {"ｓａｌｅｓ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogonGroupInFixedList(QString::fromUtf8(c.group), list), c.allowed) << c.group;
    }
    EXPECT_EQ(FixedGroupNames(QStringLiteral("A,,B ")), QStringList({"A", "B"}));
}

TEST_F(CommandRoadTest, LogonGroupOutsideTheFixedListIsRefused)
{
    AddUser("erin", QString(), "Other;1001000");
    AddUser("frank", QString(), "sales");
    // The test sets both the switch and the names; TearDown puts both back for the next test.
    gFixedGroupSet = true;
    ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, gSettings.stored.fixedGroupNames, u"Sales,Admin"));
    EXPECT_FALSE(Run(202, "erin"));
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList({"ログオンエリアのグループが固定化グループ名と異なるため、処理を継続できません。"}));
    m_ui.service.Clear();
    EXPECT_TRUE(Run(202, "frank"));
    EXPECT_TRUE(Run(203, "erin"));  // showing is not checked
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty());
}

}  // namespace
}  // namespace kav::test

// A card run that fails half-way, through the menu items: the register keeps
// what the card holds, and what it cannot keep the message says.
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/support/qstring_print.h"

namespace kav::test {
namespace {

class CardRunFailureTest : public CardRunTest {
protected:
    // The run completed, and the card and the register hold the areas.
    void ExpectCompleted(const RunSeen& seen, const QString& user, const std::array<bool, kAreaCount>& areas)
    {
        EXPECT_TRUE(seen.completed) << seen.texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(Card().issued, areas);
        EXPECT_EQ(Register(user).onCard, areas);
    }
};

std::string Shown(const RunSeen& seen)
{
    return seen.texts.join(QStringLiteral(" | ")).toStdString();
}

// The failure of the n-th call of the procedure once the user is selected.
std::function<void()> Fail(const char* procedure, int n, const char* status = "6581")
{
    return [=] { ASSERT_EQ(KavSimInject(procedure, n, status), KAV_SIM_OK); };
}

const std::array<bool, kAreaCount> kNone{};
const std::array<bool, kAreaCount> kStd1AndLogon{true, false, false, false, true, false, false, false, false};
const std::array<bool, kAreaCount> kStd1Only{true, false, false, false, false, false, false, false, false};

TEST_F(CardRunFailureTest, AFirstIssueThatWroteNothingLeavesTheUserNeverIssued)
{
    // Through the property dialog and the continuous issue: the first area's
    // issuer check fails, so nothing reaches the card.
    for (CardCommand command : {CardCommand::FirstIssue, CardCommand::Continuous}) {
        SCOPED_TRACE(CommandName(command));
        const QString user = command == CardCommand::FirstIssue ? QStringLiteral("alice") : QStringLiteral("bob");
        Prepare(command, user);
        const RunSeen seen = Run(command, user, Fail("KavIcCheckPassword", 1));
        ASSERT_FALSE(seen.texts.isEmpty());
        EXPECT_TRUE(seen.texts.last().startsWith(
            "認証キーに書き込みを終えたエリアがないため、Kavユーザーは発行前の状態のままです。"))
            << Shown(seen);
        EXPECT_TRUE(seen.texts.last().contains("Kavユーザー名 : " + user)) << Shown(seen);
        EXPECT_TRUE(seen.closingIsFailure);
        EXPECT_EQ(Card().issued, kNone);
        const RegisterView reg = Register(user);
        ASSERT_TRUE(reg.read) << reg.message.toStdString();  // its areas are still there
        EXPECT_EQ(reg.onCard, kNone);
        EXPECT_EQ(reg.keyStatus, key_state::kNone);
        EXPECT_TRUE(reg.serial.isEmpty());
        EXPECT_EQ(IssueState(user), issue_state::kNone);

        ExpectCompleted(Run(command, user), user, kStd1AndLogon);
    }
}

TEST_F(CardRunFailureTest, AnAreaThatMissedTheCardStaysRegisteredAndIsIssuedLater)
{
    // std1 reaches the card, the logon area fails: the user is issued with
    // std1, and its logon area stays registered (not dropped), to be issued
    // by the next run into its own row.
    for (CardCommand command : {CardCommand::FirstIssue, CardCommand::Continuous}) {
        SCOPED_TRACE(CommandName(command));
        const QString user = command == CardCommand::FirstIssue ? QStringLiteral("carol") : QStringLiteral("dave");
        Prepare(command, user);
        const RunSeen seen = Run(command, user, Fail("KavIcWnxWriteUserInformationEx5", 1));
        EXPECT_TRUE(seen.closingIsFailure) << Shown(seen);
        ASSERT_FALSE(seen.texts.isEmpty());
        EXPECT_TRUE(seen.texts.last().contains("ログオンエリア")) << Shown(seen);
        EXPECT_TRUE(seen.texts.last().contains(m_card)) << Shown(seen);
        EXPECT_EQ(Card().issued, kStd1Only);
        const RegisterView reg = Register(user);
        ASSERT_TRUE(reg.read) << reg.message.toStdString();
        EXPECT_EQ(reg.onCard, kStd1Only);
        EXPECT_EQ(reg.serial, m_card);
        const QString logonRows = QStringLiteral(
            "SELECT COUNT(*) FROM logon_tbl JOIN user_tbl ON logon_tbl.logon_auto=user_tbl.logon_auto "
            "AND logon_issue_status=issue_status WHERE kav_username=:kav_username");
        EXPECT_EQ(Value(logonRows, user), 1);

        ExpectCompleted(Run(CardCommand::FirstIssue, user), user, kStd1AndLogon);
        EXPECT_EQ(Value(logonRows, user), 1);
    }
}

TEST_F(CardRunFailureTest, APasswordChangeWhoseCardRecordFailsRecordsTheNewPasswords)
{
    // The areas take the new passwords, then the card's own record cannot be
    // written: the register holds the new issuer password's check value, and
    // the message says the passwords were changed.
    for (CardCommand command : {CardCommand::IssuerPassword, CardCommand::OwnerPassword}) {
        SCOPED_TRACE(CommandName(command));
        const QString user = command == CardCommand::IssuerPassword ? QStringLiteral("erin") : QStringLiteral("fred");
        Prepare(command, user);
        const RunSeen seen = Run(command, user, Fail("KavIcWriteFormatInfo", 1));
        ASSERT_EQ(seen.texts.size(), 1) << Shown(seen);
        EXPECT_TRUE(seen.closingIsFailure);
        EXPECT_TRUE(seen.texts[0].contains("認証キーのパスワードは変更されました。")) << Shown(seen);
        EXPECT_TRUE(seen.texts[0].contains("Kavユーザー名 : " + user)) << Shown(seen);
        const QByteArray issuer = command == CardCommand::IssuerPassword ? kIssuerPasswords[1] : kIssuerPasswords[0];
        EXPECT_EQ(Register(user).issuerPassword, QString::fromLatin1(issuer));
        for (int area : {0, int(kAreaLogon)}) {
            EXPECT_TRUE(CardTakes(area, true, issuer)) << area;
            EXPECT_TRUE(CardTakes(area, false, kOwnerPasswords[1])) << area;
        }
    }
}

TEST_F(CardRunFailureTest, AnIssuerPasswordChangeThatChangedNothingKeepsTheOldCheckValue)
{
    Prepare(CardCommand::IssuerPassword, "gina");
    const RunSeen seen = Run(CardCommand::IssuerPassword, "gina", Fail("KavIcChangePassword", 1));
    EXPECT_TRUE(seen.closingIsFailure) << Shown(seen);
    EXPECT_TRUE(CardTakes(0, true, kMenuIssuer));
    EXPECT_EQ(Register("gina").issuerPassword, QString::fromLatin1(kMenuIssuer));
    const RunSeen again = Run(CardCommand::IssuerPassword, "gina");
    EXPECT_TRUE(again.completed) << Shown(again);
    EXPECT_EQ(Register("gina").issuerPassword, QString::fromLatin1(kIssuerPasswords[1]));
    EXPECT_TRUE(CardTakes(0, true, kIssuerPasswords[1]));
}

}  // namespace
}  // namespace kav::test

// Every card command of the main window, run through its menu item with each
// card call it makes failing in turn. The calls are those of the command's
// successful run as the simulator's journal lists them, so a new call is
// covered without a new row. After each failure the register agrees with
// the card area by area, or the closing message names the user, the card
// and the areas that differ; the run closes with a failure; and the command
// run again once the fault is gone completes.
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/support/qstring_print.h"

#include <QElapsedTimer>
#include <map>

namespace kav::test {
namespace {

struct Call {
    QString procedure;
    int n = 0;  // the n-th call of the procedure in the run
};

// Each call of the journal as the n-th call of its procedure.
std::vector<Call> CallsOf(const QStringList& journal)
{
    std::map<QString, int> seen;
    std::vector<Call> calls;
    for (const QString& procedure : journal) {
        calls.push_back({procedure, ++seen[procedure]});
    }
    return calls;
}

// A failure status the procedure's library reports: the QDV's own, or a card's.
const char* FailureFor(const QString& procedure)
{
    return procedure.startsWith(QLatin1String("KavQdv")) ? "0009" : "6581";
}

// The name the messages give an area of the test users.
QString AreaLabel(int area)
{
    return area == kAreaLogon ? QStringLiteral("ログオンエリア") : QStringLiteral("Office");
}

bool IsPasswordChange(CardCommand command)
{
    return command == CardCommand::IssuerPassword || command == CardCommand::OwnerPassword;
}

// The areas each command leaves on the card: the test users have std1 and a logon area.
std::array<bool, kAreaCount> AreasAfter(CardCommand command)
{
    std::array<bool, kAreaCount> areas{};
    if (command != CardCommand::Delete && command != CardCommand::SpareCard) {
        areas[0] = areas[kAreaLogon] = true;
    }
    return areas;
}

class CardFaultTable : public CardRunTest, public ::testing::WithParamInterface<CardCommand> {
protected:
    bool Names(const QString& text, const QString& user, int area) const
    {
        return text.contains(user) && text.contains(m_card) && text.contains(AreaLabel(area));
    }

    // The areas whose password of the kind is `password` on the card, of those it holds.
    std::vector<int> AreasTaking(const CardView& card, bool issuer, const QByteArray& password) const
    {
        std::vector<int> areas;
        for (int area = 0; area < kAreaCount; ++area) {
            if (card.issued[std::size_t(area)] && CardTakes(area, issuer, password)) {
                areas.push_back(area);
            }
        }
        return areas;
    }

    // After the failure: the register can be read, and it agrees with the
    // card or the closing message says where it does not. False when no run
    // of the command can mend what the failure left: the register differs
    // from the card, the areas' passwords came out mixed, or an area was
    // left half-written (no longer taking the factory issuer password that
    // an issue starts from).
    bool CheckAfterFault(CardCommand command, const QString& user, const RegisterView& before, const RunSeen& seen)
    {
        const RegisterView reg = Register(user);
        EXPECT_TRUE(reg.read) << reg.message.toStdString();
        const CardView card = Card();
        EXPECT_TRUE(card.read);
        const QString closing = seen.texts.isEmpty() ? QString() : seen.texts.last();
        const std::string shown = seen.texts.join(QStringLiteral(" | ")).toStdString();
        // A call whose failure the command may pass over leaves it complete
        // and everything agreeing; any other ends with a failure.
        EXPECT_TRUE(seen.completed || seen.closingIsFailure) << shown;
        bool anyOnCard = false;
        bool mendable = true;
        for (int area = 0; area < kAreaCount; ++area) {
            anyOnCard = anyOnCard || reg.onCard[std::size_t(area)];
            // Half-written: an area the card shows but whose issuer password is
            // not the register's any more, or one it does not show but whose
            // issuer password is not the factory one an issue starts from.
            const bool shown = card.issued[std::size_t(area)];
            const QByteArray issuer = reg.issuerPassword.isEmpty() ? QByteArray(kMenuIssuer) : reg.issuerPassword.toLatin1();
            if ((shown && !IsPasswordChange(command) && !CardTakes(area, true, issuer)) ||
                (!shown && AreasAfter(CardCommand::FirstIssue)[std::size_t(area)] && !CardTakes(area, true, "QX-PR-MT"))) {
                mendable = false;
            }
            if (reg.onCard[std::size_t(area)] != card.issued[std::size_t(area)]) {
                mendable = false;
                EXPECT_TRUE(!seen.completed && Names(closing, user, area))
                    << "area " << area << ": register " << reg.onCard[std::size_t(area)] << ", card "
                    << card.issued[std::size_t(area)] << "; shown: " << shown;
            }
        }
        if (anyOnCard || (command == CardCommand::SpareCard && seen.completed)) {
            EXPECT_EQ(reg.serial, m_card);
        } else if (command == CardCommand::FirstIssue || command == CardCommand::Continuous) {
            // Nothing of the user on the card: it is as it was.
            EXPECT_EQ(reg.serial, before.serial);
            EXPECT_EQ(reg.keyStatus, before.keyStatus);
        }
        if (!IsPasswordChange(command)) {
            return mendable;
        }
        // The register's issuer password is the one of the areas on the card,
        // or the message names the areas that kept the other one.
        const std::vector<int> taking = AreasTaking(card, true, reg.issuerPassword.toLatin1());
        const std::vector<int> newOwner = AreasTaking(card, false, kOwnerPasswords[1]);
        bool mixed = false;
        for (int area = 0; area < kAreaCount; ++area) {
            if (!card.issued[std::size_t(area)]) {
                continue;
            }
            const bool takesIssuer = std::find(taking.begin(), taking.end(), area) != taking.end();
            const bool ownerChanged = std::find(newOwner.begin(), newOwner.end(), area) != newOwner.end();
            const bool ownersMixed = !newOwner.empty() && !ownerChanged;
            if (!takesIssuer || ownersMixed) {
                mixed = true;
                EXPECT_TRUE(Names(closing, user, area)) << "area " << area << "; shown: " << shown;
            }
        }
        return mendable && !mixed;
    }

    // After the command ran again: complete, and the register and the card agree.
    void CheckComplete(CardCommand command, const QString& user, const RunSeen& seen)
    {
        EXPECT_TRUE(seen.completed) << seen.texts.join(QStringLiteral(" | ")).toStdString();
        const RegisterView reg = Register(user);
        ASSERT_TRUE(reg.read) << reg.message.toStdString();
        const CardView card = Card();
        const std::array<bool, kAreaCount> expected = AreasAfter(command);
        EXPECT_EQ(card.issued, expected);
        EXPECT_EQ(reg.onCard, expected);
        if (command != CardCommand::Delete) {
            EXPECT_EQ(reg.serial, m_card);
        }
        if (IsPasswordChange(command)) {
            for (int area = 0; area < kAreaCount; ++area) {
                if (expected[std::size_t(area)]) {
                    EXPECT_TRUE(CardTakes(area, true, reg.issuerPassword.toLatin1())) << area;
                    EXPECT_TRUE(CardTakes(area, false, kOwnerPasswords[1])) << area;
                }
            }
        }
    }

    bool InjectionPending() const
    {
        return !ReadAll(world.DeviceDir() + "/inject.state").trimmed().isEmpty();
    }
};

TEST_P(CardFaultTable, EachCardCallFailingInTurn)
{
    const CardCommand command = GetParam();
    std::vector<Call> calls;
    // Twice: the first run fills the program's key cache, as every later run finds it.
    for (int round = 0; round < 2; ++round) {
        const QString user = QStringLiteral("ok%1").arg(round);
        Prepare(command, user);
        ASSERT_FALSE(HasFatalFailure());
        const RunSeen seen = Run(command, user, [] { ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK); });
        calls = CallsOf(Journal());
        CheckComplete(command, user, seen);
        ASSERT_FALSE(HasFailure()) << "the command does not complete without a fault";
    }
    ASSERT_FALSE(calls.empty());

    QElapsedTimer timer;
    timer.start();
    int number = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE(testing::Message() << CommandName(command) << ": " << call.procedure.toStdString() << " #"
                                        << call.n);
        const QString user = QStringLiteral("u%1").arg(++number, 3, 10, QChar(u'0'));
        Prepare(command, user);
        ASSERT_FALSE(HasFatalFailure());
        const RegisterView before = Register(user);
        const RunSeen seen = Run(command, user, [&call] {
            ASSERT_EQ(KavSimInject(call.procedure.toLatin1().constData(), call.n, FailureFor(call.procedure)),
                      KAV_SIM_OK);
        });
        ASSERT_FALSE(InjectionPending()) << "the call was not made";
        const bool mendable = CheckAfterFault(command, user, before, seen);
        if (seen.completed) {
            CheckComplete(command, user, seen);
            continue;
        }
        if (!mendable || (command == CardCommand::Delete && Register(user).onCard == AreasAfter(command))) {
            continue;  // (all areas deleted: the command has nothing left to do)
        }
        // The fault gone, the command completes what the failure left. A
        // user that the continuous issue issued in part is not among its
        // users any more: its other areas are issued through the property
        // dialog.
        // What a failing write of the card's own record left is written with
        // an update of the areas.
        CardCommand again = command;
        const RegisterView now = Register(user);
        if ((command == CardCommand::Continuous || command == CardCommand::FirstIssue) &&
            now.onCard == AreasAfter(command)) {
            again = CardCommand::Update;
        } else if (command == CardCommand::Continuous && now.keyStatus != key_state::kNone) {
            again = CardCommand::FirstIssue;
        }
        CheckComplete(command, user, Run(again, user));
    }
    RecordProperty("cases", number);
    RecordProperty("milliseconds", int(timer.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Commands, CardFaultTable,
                         ::testing::Values(CardCommand::FirstIssue, CardCommand::Update, CardCommand::Delete,
                                           CardCommand::Continuous, CardCommand::IssuerPassword,
                                           CardCommand::OwnerPassword, CardCommand::SpareCard),
                         [](const testing::TestParamInfo<CardCommand>& info) {
                             QString name;
                             for (const QString& word : QString::fromLatin1(CommandName(info.param))
                                                            .remove(u'-')
                                                            .split(u' ')) {
                                 name += word.left(1).toUpper() + word.mid(1);
                             }
                             return name.toStdString();
                         });

}  // namespace
}  // namespace kav::test

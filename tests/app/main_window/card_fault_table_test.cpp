// Every card command of the main window, run through its menu item with each
// card call it makes failing in turn, on users with every kind of area. The
// calls are those of the command's successful run as the simulator's journal
// lists them, so a new call is covered without a new row. Each call fails
// with one kind of status its library returns (a refusal, a broken
// communication, a timeout), the kinds taking turns so that each procedure
// meets every kind. After each failure the register agrees with the card
// area by area, or the closing message names the user, the card and the
// areas that differ; the run closes with a failure; no password try was
// spent; and the command run again once the fault is gone (or what the
// message tells the administrator to do) completes without spending one.
#include "card/remote_file/kav_remote_blocks.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"
#include "devices/sim/sim_card.h"
#include "devices/sim/sim_store.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/support/qstring_print.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <map>
#include <set>

namespace kav::test {
namespace {

// The kinds of failure status, each as the QDV's library and the card
// libraries report it.
struct StatusKind {
    const char* name;
    const char* qdv;
    const char* card;
};
constexpr StatusKind kStatusKinds[] = {
    {"refusal", "0080", "6581"},
    {"communication", "0008", "2015"},
    {"timeout", "0009", "2010"},
};
constexpr int kKindCount = int(std::size(kStatusKinds));

// What the property dialog's closing message says after a card run the
// register could not record.
// "…この画面を閉じずに[<the dialog's button>]をもう一度押してください。…"
const QRegularExpression kPressAgain(QStringLiteral("この画面を閉じずに\\[[^]]+\\]をもう一度押してください"));

struct Call {
    QString procedure;
    int n = 0;     // the n-th call of the procedure in the run
    int kind = 0;  // of kStatusKinds
};

const char* StatusFor(const Call& call)
{
    const StatusKind& kind = kStatusKinds[call.kind];
    return call.procedure.startsWith(QLatin1String("KavQdv")) || call.procedure == QLatin1String("sios") ? kind.qdv
                                                                                                          : kind.card;
}

// Each call of the journal as the n-th call of its procedure, with the status
// kinds in turn (shifted by `turn`, which differs from command to command).
// Of calls that repeat one procedure back to back (a loop over key slots or
// blocks) the first and the last fail. A procedure failed fewer times than
// there are kinds fails again at its last call with the kinds it has not met.
std::vector<Call> CallsOf(const QStringList& journal, int turn)
{
    std::map<QString, int> seen;
    std::map<QString, int> failed;
    std::vector<Call> calls;
    for (int i = 0; i < int(journal.size()); ++i) {
        const QString& procedure = journal[i];
        const int n = ++seen[procedure];
        const bool inside = i > 0 && journal[i - 1] == procedure && i + 1 < int(journal.size()) &&
                            journal[i + 1] == procedure;
        if (!inside) {
            calls.push_back({procedure, n, (failed[procedure]++ + turn) % kKindCount});
        }
    }
    for (const auto& [procedure, count] : failed) {
        for (int extra = count; extra < kKindCount; ++extra) {
            calls.push_back({procedure, seen[procedure], (extra + turn) % kKindCount});
        }
    }
    return calls;
}

bool IsPasswordChange(CardCommand command)
{
    return command == CardCommand::IssuerPassword || command == CardCommand::OwnerPassword;
}

// A journal line of a password check that the card refused (a try spent or
// the password locked); injected statuses are no answers of the card.
bool SpentATry(const QByteArray& line)
{
    static const std::set<QByteArray> checks{"KavIcCheckPassword", "KavIcWnxCheckPassword", "KavIcYrtCheckPassword",
                                             "KavIcZbeCheckPassword", "KavIcVerifyMVQ"};
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 4 || line.endsWith("(injected)") || !checks.count(fields[1])) {
        return false;
    }
    const QByteArray status = fields[fields.indexOf("->") + 1];
    return status.startsWith("63C") || status == "6983" || status == "6300";
}

struct TableCase {
    CardCommand command;
    int share = 0;   // of the command's calls, this share
    int shares = 1;  // of the command
};

void PrintTo(const TableCase& table, std::ostream* out)
{
    *out << CommandName(table.command) << " " << table.share + 1 << "/" << table.shares;
}

class CardFaultTable : public CardRunTest, public ::testing::WithParamInterface<TableCase> {
protected:
    void SetUp() override
    {
        CardRunTest::SetUp();
        if (!HasFatalFailure()) {
            UseEveryAreaKind();
        }
        m_pressAgainWhen = [](const QStringList& texts) {
            return !texts.isEmpty() && texts.last().contains(kPressAgain);
        };
    }

    // The areas each command leaves on the card.
    std::array<bool, kAreaCount> AreasAfter(CardCommand command) const
    {
        if (command == CardCommand::Delete || command == CardCommand::SpareCard) {
            return {};
        }
        return UsersAreas();
    }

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

    int RemoteFiles() const { return int(QDir(RemoteFilesFolder(gDataFolder)).entryList(QDir::Files).size()); }

    // No password check of the run was refused, and every area of the card
    // has all its tries.
    void CheckNoTrySpent(const char* run)
    {
        (void)KavSimFlushJournal();
        for (const QByteArray& line : ReadAll(world.DeviceDir() + "/journal.log").split('\n')) {
            EXPECT_FALSE(SpentATry(line)) << run << ": " << line.toStdString();
        }
        kavsim::Card card;
        ASSERT_TRUE(kavsim::LoadCard(m_card.toStdString(), card));
        std::vector<const kavsim::AreaAuth*> auths;
        for (const kavsim::StdArea& area : card.std) {
            auths.push_back(&area.auth);
        }
        auths.push_back(&card.logon.auth);
        auths.push_back(&card.user.auth);
        for (const kavsim::ExtArea& area : card.ext) {
            auths.push_back(&area.auth);
        }
        for (std::size_t area = 0; area < auths.size(); ++area) {
            EXPECT_EQ(auths[area]->issuerTries, card.maxTries) << run << ": area " << area;
            EXPECT_EQ(auths[area]->ownerTries, card.maxTries) << run << ": area " << area;
        }
    }

    // After the failure: the register can be read, and it agrees with the
    // card or the closing message says where it does not; after a password
    // change, the message names every area that did not take both new
    // passwords.
    void CheckAfterFault(CardCommand command, const QString& user, const RegisterView& before, const RunSeen& seen)
    {
        const RegisterView reg = Register(user);
        EXPECT_TRUE(reg.read) << reg.message.toStdString();
        const CardView card = Card();
        EXPECT_TRUE(card.read);
        const QString closing = seen.texts.isEmpty() ? QString() : seen.texts.last();
        const std::string shown = seen.texts.join(QStringLiteral(" | ")).toStdString();
        // A call whose failure the command may pass over leaves it complete
        // and everything agreeing; any other ends with a failure.
        EXPECT_TRUE(seen.completed || seen.closingIsFailure || seen.pressedAgain) << shown;
        if (command == CardCommand::Invalidate) {
            // Nothing of a failed remote run is kept: no file, no pending row.
            if (!seen.completed) {
                EXPECT_EQ(reg.keyStatus, before.keyStatus) << shown;
                EXPECT_EQ(reg.onCard, before.onCard) << shown;
                EXPECT_EQ(RemoteFiles(), m_remoteFiles) << shown;
            }
            return;
        }
        bool anyOnCard = false;
        for (int area = 0; area < kAreaCount; ++area) {
            anyOnCard = anyOnCard || reg.onCard[std::size_t(area)];
            if (reg.onCard[std::size_t(area)] != card.issued[std::size_t(area)]) {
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
            return;
        }
        // The register's issuer password is the one of the areas on the card,
        // or the message names the areas that kept the other one.
        const std::vector<int> taking = AreasTaking(card, true, reg.issuerPassword.toLatin1());
        const std::vector<int> newOwner = AreasTaking(card, false, kOwnerPasswords[1]);
        for (int area = 0; area < kAreaCount; ++area) {
            if (!card.issued[std::size_t(area)]) {
                continue;
            }
            const bool takesIssuer = std::find(taking.begin(), taking.end(), area) != taking.end();
            const bool ownerChanged = std::find(newOwner.begin(), newOwner.end(), area) != newOwner.end();
            const bool ownersMixed = !newOwner.empty() && !ownerChanged;
            if (!takesIssuer || ownersMixed) {
                EXPECT_TRUE(Names(closing, user, area)) << "area " << area << "; shown: " << shown;
            }
        }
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
        if (command == CardCommand::Invalidate) {
            // The card changes when the user's PC applies the file.
            EXPECT_EQ(IssueState(user), issue_state::kPending);
            EXPECT_EQ(RemoteFiles(), m_remoteFiles + 1);
            return;
        }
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

    // The register and the card as a case starts, taken once the first case's
    // user is prepared and put back for every later case: the same user on
    // the same card, without preparing it again through the menu.
    void TakeSnapshot()
    {
        m_database = ReadAll(gDBPath);
        m_cardState = ReadAll(CardFile());
        ASSERT_FALSE(m_database.isEmpty());
        ASSERT_FALSE(m_cardState.isEmpty());
    }
    void RestoreSnapshot()
    {
        QFile::remove(gDBPath + "-journal");
        ASSERT_TRUE(WriteAll(gDBPath, m_database));
        {
            kavsim::DeviceLock lock;  // the simulator learns that the card changed
            ASSERT_TRUE(lock.held());
            kavsim::NoteDeviceChange();
            ASSERT_TRUE(WriteAll(CardFile(), m_cardState));
        }
        ASSERT_EQ(KavSimInsertCard(m_card.toLatin1().constData()), KAV_SIM_OK);
        const QDir remote(RemoteFilesFolder(gDataFolder));
        for (const QString& file : remote.entryList(QDir::Files)) {
            if (!m_remoteFileNames.contains(file)) {
                ASSERT_TRUE(QFile::remove(remote.filePath(file)));
            }
        }
    }
    QString CardFile() const { return QString::fromStdString(kavsim::CardPath(m_card.toStdString())); }

    bool InjectionPending() const
    {
        return !ReadAll(world.DeviceDir() + "/inject.state").trimmed().isEmpty();
    }

    int m_remoteFiles = 0;  // in the folder before the run
    QByteArray m_database;
    QByteArray m_cardState;
    QStringList m_remoteFileNames;  // of the snapshot
};

TEST_P(CardFaultTable, EachCardCallFailingInTurn)
{
    const TableCase table = GetParam();
    const CardCommand command = table.command;
    std::vector<Call> calls;
    // Twice: the first run fills the program's key cache, as every later run finds it.
    for (int round = 0; round < 2; ++round) {
        const QString user = QStringLiteral("ok%1").arg(round);
        Prepare(command, user);
        ASSERT_FALSE(HasFatalFailure());
        m_remoteFiles = RemoteFiles();
        const RunSeen seen = Run(command, user, [] { ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK); });
        calls = CallsOf(Journal(), int(command));
        CheckComplete(command, user, seen);
        ASSERT_FALSE(HasFailure()) << "the command does not complete without a fault";
    }
    ASSERT_FALSE(calls.empty());
    const std::size_t first = calls.size() * std::size_t(table.share) / std::size_t(table.shares);
    const std::size_t last = calls.size() * std::size_t(table.share + 1) / std::size_t(table.shares);

    QElapsedTimer timer;
    timer.start();
    int number = 0;
    for (std::size_t index = first; index < last; ++index) {
        const Call& call = calls[index];
        SCOPED_TRACE(testing::Message() << CommandName(command) << ": " << call.procedure.toStdString() << " #"
                                        << call.n << " (" << kStatusKinds[call.kind].name << ")");
        const QString user = QStringLiteral("u");
        if (number++ == 0) {
            Prepare(command, user);
            ASSERT_FALSE(HasFatalFailure());
            TakeSnapshot();
            m_remoteFileNames = QDir(RemoteFilesFolder(gDataFolder)).entryList(QDir::Files);
        } else {
            RestoreSnapshot();
        }
        const RegisterView before = Register(user);
        m_remoteFiles = RemoteFiles();
        const RunSeen seen = Run(command, user, [&call] {
            ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
            ASSERT_EQ(KavSimInject(call.procedure.toLatin1().constData(), call.n, StatusFor(call)), KAV_SIM_OK);
        });
        ASSERT_FALSE(InjectionPending()) << "the call was not made";
        CheckAfterFault(command, user, before, seen);
        CheckNoTrySpent("the failing run");
        if (seen.completed) {
            CheckComplete(command, user, seen);
            continue;
        }
        if (seen.pressedAgain) {
            // Told to press 実行 again without closing the dialog: the register
            // records what the card got.
            SCOPED_TRACE("実行 pressed again");
            CheckComplete(command, user,
                          RunSeen{seen.againTexts, false, seen.againCompleted, false, {}, false});
            CheckNoTrySpent("the run after it");
            continue;
        }
        if (command == CardCommand::Delete && Register(user).onCard == AreasAfter(command)) {
            continue;  // (all areas deleted: the command has nothing left to do)
        }
        // The fault gone, the command completes what the failure left. A
        // user that the continuous issue issued in part is not among its
        // users any more: its other areas are issued through the property
        // dialog. What a failing write of the card's own record left is
        // written with an update of the areas.
        CardCommand again = command;
        const RegisterView now = Register(user);
        if ((command == CardCommand::Continuous || command == CardCommand::FirstIssue) &&
                   now.onCard == AreasAfter(command)) {
            again = CardCommand::Update;
        } else if (command == CardCommand::Continuous && now.keyStatus != key_state::kNone) {
            again = CardCommand::FirstIssue;
        }
        m_remoteFiles = RemoteFiles();
        CheckComplete(command, user, Run(again, user, [] { ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK); }));
        CheckNoTrySpent("the run after it");
    }
    RecordProperty("cases", number);
    RecordProperty("milliseconds", int(timer.elapsed()));
}

std::string CaseName(const testing::TestParamInfo<TableCase>& info)
{
    QString name;
    for (const QString& word : QString::fromLatin1(CommandName(info.param.command)).remove(u'-').split(u' ')) {
        name += word.left(1).toUpper() + word.mid(1);
    }
    if (info.param.shares > 1) {
        name += QStringLiteral("_Share%1of%2").arg(info.param.share + 1).arg(info.param.shares);
    }
    return name.toStdString();
}

// Each command's calls in shares, so that the longest runs side by side.
std::vector<TableCase> TableCases()
{
    const std::pair<CardCommand, int> commands[] = {
        {CardCommand::FirstIssue, 2},     {CardCommand::Update, 2},         {CardCommand::Delete, 2},
        {CardCommand::Continuous, 2},     {CardCommand::IssuerPassword, 1}, {CardCommand::OwnerPassword, 1},
        {CardCommand::SpareCard, 1},      {CardCommand::ReadBack, 1},       {CardCommand::WriteToCard, 4},
        {CardCommand::Invalidate, 1},
    };
    std::vector<TableCase> cases;
    for (const auto& [command, shares] : commands) {
        for (int share = 0; share < shares; ++share) {
            cases.push_back({command, share, shares});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, CardFaultTable, ::testing::ValuesIn(TableCases()), CaseName);

using WriteToCardTest = CardRunTest;

// Writing to the card deletes every area of the card first: an area the
// administrator leaves out ("未選択") is not on the card afterwards, and the
// register says so.
TEST_F(WriteToCardTest, AnAreaLeftOutIsRegisteredAsNotOnTheCard)
{
    Prepare(CardCommand::WriteToCard, "w");
    ASSERT_FALSE(HasFatalFailure());
    m_beforeExecute = [](QWidget* dialog) {
        auto* task = dialog->findChild<QComboBox*>("Comb_TaskStdArea1");
        const int none = task->findText(QStringLiteral("未選択"));
        ASSERT_GE(none, 0);
        task->setCurrentIndex(none);
        emit task->activated(none);
    };
    const RunSeen seen = Run(CardCommand::WriteToCard, "w");
    EXPECT_TRUE(seen.completed) << seen.texts.join('|').toStdString();
    std::array<bool, kAreaCount> expected{};
    expected[kAreaLogon] = true;
    EXPECT_EQ(Card().issued, expected);
    EXPECT_EQ(Register("w").onCard, expected);
}

}  // namespace
}  // namespace kav::test

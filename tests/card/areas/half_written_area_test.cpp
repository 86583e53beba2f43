// An issue that fails after its issuer check passed leaves no half-written
// area behind: the area is made blank again under the factory passwords
// while the session is open, so that the next issue (which starts from the
// factory issuer password) goes through without spending a password try.
// When the blanking fails too, the next issue on that card finishes it first.
#include "card/areas/kav_area_undo.h"
#include "card/areas/kav_card_session.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_std.h"
#include "card/areas/kav_key_uarea.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "card/records/kav_card_state.h"
#include "devices/sim/sim_area.h"
#include "devices/sim/sim_card.h"
#include "tests/card/card_sim_fixture.h"

#include <QRegularExpression>
#include <cstring>

namespace kav::test {
namespace {

enum class Kind { Std, User, Ext };

// The area numbers of the test: std2, the user area and ext2.
int AreaOf(Kind kind)
{
    return kind == Kind::Std ? AreaStd2 : kind == Kind::User ? int(AreaUArea) : int(AreaExt2);
}

uint32_t Issue(Kind kind)
{
    const TKavAreaPassHead head = MakePassHead("QX-PR-MT", kIssuer, kOwner);
    switch (kind) {
        case Kind::Std: {
            TKavStdAreaRec rec{};
            rec.head = head;
            std::memcpy(rec.qdvNo, kTestQdvNo, 5);
            SetField(rec.areaName, "Door-B");
            SetField(rec.operatorId, "OP02");
            SetField(rec.expiry, "20301231");
            SetKeyFlags(rec.key, "111111111");
            for (int k = 0; k < kSharedKeyCount; ++k) {
                std::memset(rec.key.keys[k], 'k' + k, kKeyBytes);
            }
            std::memcpy(rec.personalKeyB, "PERSON-B", 8);
            return StdAreaIssue(1, rec);
        }
        case Kind::User: {
            QByteArray file(1280, 'u');
            file.replace(0, 22, QByteArray("KAV Application Logon", 22));
            return UserAreaIssue(BuildUserAreaRec(head, file));
        }
        case Kind::Ext: {
            QByteArray file(kExtFileSize, 'e');
            file.replace(0, 16, QByteArray("EXT-B").leftJustified(16, ' '));
            file[272] = '0';
            return ExtAreaIssue(1, BuildExtAreaRec(head, file));
        }
    }
    return 0;
}

class HalfWrittenAreaTest : public CardSimTest {
protected:
    kavsim::Card Card() const
    {
        kavsim::Card card;
        EXPECT_TRUE(kavsim::LoadCard(m_serial.toStdString(), card));
        return card;
    }

    static const kavsim::AreaAuth& Auth(const kavsim::Card& card, Kind kind)
    {
        return kind == Kind::Std ? card.std[1].auth : kind == Kind::User ? card.user.auth : card.ext[1].auth;
    }

    // The area holds nothing of the run: factory passwords with every try
    // left, and the keys, data and names of a blank card.
    void ExpectBlank(Kind kind) const
    {
        const kavsim::Card card = Card();
        kavsim::Card blank;
        ASSERT_TRUE(kavsim::MakeBlankCard(blank, card.serial, false));
        const kavsim::AreaAuth& auth = Auth(card, kind);
        EXPECT_TRUE(kavsim::IsFactory(card, auth));
        EXPECT_EQ(auth.issuerTries, card.maxTries);
        switch (kind) {
            case Kind::Std:
                EXPECT_EQ(card.std[1].keys, blank.std[1].keys);
                EXPECT_EQ(card.stdNames[1], blank.stdNames[1]);
                EXPECT_EQ(card.stdNames[4], blank.stdNames[4]);
                break;
            case Kind::User:
                EXPECT_EQ(card.user.blocks, blank.user.blocks);
                break;
            case Kind::Ext:
                EXPECT_EQ(card.ext[1].name, blank.ext[1].name);
                EXPECT_EQ(card.ext[1].data1, blank.ext[1].data1);
                EXPECT_EQ(card.ext[1].data2, blank.ext[1].data2);
                EXPECT_EQ(card.ext[1].data3, blank.ext[1].data3);
                break;
        }
    }

    // The issue goes through, and the area takes the run's passwords with every try left.
    void ExpectIssues(Kind kind)
    {
        ASSERT_EQ(Issue(kind), 0u) << std::hex << gResult.Code << " at " << gResult.Location;
        kavsim::Card card = Card();
        kavsim::AreaAuth auth = Auth(card, kind);
        EXPECT_EQ(auth.issuerTries, card.maxTries);
        EXPECT_EQ(kavsim::CheckPassword(card, auth, kavsim::kIssuer, kavsim::PasswordArg(kIssuer)), 0u);
    }

    // No password check of the journal was answered with a try spent (or a lock).
    void ExpectNoTrySpent() const
    {
        const QStringList refused = JournalLines().filter(QRegularExpression("-> (63C.|6983)"));
        EXPECT_TRUE(refused.isEmpty()) << refused.join('\n').toStdString();
    }

    // The session has read the card's serial, as every card command does before it writes.
    void ReadSerial()
    {
        char serial[17] = {};
        QString message;
        ASSERT_TRUE(ReadKeySerial(serial, message)) << message.toStdString();
        ClearJournal();
    }
};

struct Fault {
    Kind kind;
    const char* procedure;  // the n-th call of the issue fails
    int n;
    uint32_t location;
};

// Calls of each kind's issue after its issuer check: before the issuer
// password changes, and after it (the owner password, the data, the name).
const Fault kFaults[] = {
    {Kind::Std, "KavIcChangeKey", 4, 0x0A021009},
    {Kind::Std, "KavIcChangePassword", 2, 0x0A021011},
    {Kind::Std, "KavIcSetAreaName", 1, 0x0A021012},
    {Kind::Std, "KavIcSetAreaName", 2, 0x0A021013},
    {Kind::User, "KavIcYrtChangePassword", 1, 0x0A023003},
    {Kind::User, "KavIcYrtCheckPassword", 2, 0x0A023005},
    {Kind::User, "KavIcYrtSetUserData", 3, 0x0A023008},
    {Kind::Ext, "KavIcZbeSetData2", 1, 0x0A024010},
    {Kind::Ext, "KavIcZbeCheckPassword", 2, 0x0A024013},
    {Kind::Ext, "KavIcZbeSetData3", 1, 0x0A024014},
    {Kind::Ext, "KavIcZbeSetAreaName", 1, 0x0A024015},
};

TEST_F(HalfWrittenAreaTest, AFailedIssueLeavesTheAreaBlankForTheNextIssue)
{
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(std::string(f.procedure) + " #" + std::to_string(f.n));
        FreshCard();
        ReadSerial();
        Inject(f.procedure, f.n, "1234");
        EXPECT_EQ(Issue(f.kind), 0x21234u);
        // The failure reported is the issue's, not the blanking's.
        EXPECT_EQ(gResult, (TKavResult{kKindCard, 0x1234, f.location}));
        EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaOf(f.kind)));
        ExpectBlank(f.kind);
        EXPECT_TRUE(HalfWrittenLines().isEmpty());
        ExpectIssues(f.kind);
        ExpectNoTrySpent();
    }
    EXPECT_TRUE(m_errorLog.empty());  // no password was ever refused
}

TEST_F(HalfWrittenAreaTest, ABlankingThatFailsIsNamedAndFinishedByTheNextIssue)
{
    // The issue stops after the run's issuer password is on the area, and
    // the first call of the blanking fails as well.
    const Fault faults[] = {
        {Kind::Std, "KavIcChangePassword", 2, 0x0A021011},
        {Kind::User, "KavIcYrtCheckPassword", 2, 0x0A023005},
        {Kind::Ext, "KavIcZbeCheckPassword", 2, 0x0A024013},
    };
    // The blanking's first call: its issuer check, the n-th call of the procedure.
    struct First {
        const char* procedure;
        int n;
    } const blankFirst[] = {{"KavIcCheckPassword", 2}, {"KavIcYrtCheckPassword", 3}, {"KavIcZbeCheckPassword", 3}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.procedure);
        FreshCard();
        ReadSerial();
        const First& first = blankFirst[int(f.kind)];
        Inject(first.procedure, first.n, "2015");  // armed first: it is the later call
        Inject(f.procedure, f.n, "1234");
        EXPECT_EQ(Issue(f.kind), 0x21234u);
        EXPECT_EQ(gResult.Location, f.location);
        const QString lines = HalfWrittenLines();
        EXPECT_TRUE(lines.contains(CardAreaLabel(AreaOf(f.kind)))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("もう一度発行してください"))) << lines.toStdString();

        // What the message says: the issue run again on this card goes through.
        ExpectIssues(f.kind);
        EXPECT_TRUE(HalfWrittenLines().isEmpty());
        // Only the right passwords were checked: no try of the area was spent.
        ExpectNoTrySpent();

        // Another card in the reader: nothing remembered of the first one applies.
        FreshCard();
        ReadSerial();
        Inject(first.procedure, first.n, "2015");  // armed first: it is the later call
        Inject(f.procedure, f.n, "1234");
        EXPECT_EQ(Issue(f.kind), 0x21234u);
        FreshCard();
        ReadSerial();
        EXPECT_TRUE(HalfWrittenLines().isEmpty());
        ExpectIssues(f.kind);
        ExpectNoTrySpent();
    }
}

TEST_F(HalfWrittenAreaTest, AHalfWrittenAreaDeletedMeanwhileIsNotFinishedAgain)
{
    // The name went onto std2 and its QDV quarter failed, and so did the
    // blanking: the area shows its name, so a delete with the run's issuer
    // password takes it away. The next issue starts from the factory
    // password; nothing is left to finish with the run's password.
    ReadSerial();
    Inject("KavIcCheckPassword", 2, "2015");
    Inject("KavIcSetAreaName", 2, "1234");
    ASSERT_EQ(Issue(Kind::Std), 0x21234u);
    ASSERT_FALSE(HalfWrittenLines().isEmpty());
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    ASSERT_EQ(StdAreaDelete(1, del), 0u) << std::hex << gResult.Code << " at " << gResult.Location;
    EXPECT_TRUE(HalfWrittenLines().isEmpty());
    ExpectBlank(Kind::Std);
    ExpectIssues(Kind::Std);
    ExpectNoTrySpent();
}

}  // namespace
}  // namespace kav::test

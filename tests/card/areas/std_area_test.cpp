/*
 * Runs the standard-area routines against the simulated card and checks three things after a call:
 * the returned value with gResult, the journal of card calls, and the state left in gDfInf1 and
 * the area names. StdRecord supplies a valid record that a test then spoils or varies, and
 * IssueHead or UpdateHead supplies its passwords. An area has to be issued before it can be
 * updated, deleted or given new passwords, so those tests begin with StdAreaIssue. Failures come
 * either from bad input, from Inject, which makes the n-th call of a procedure fail, or from
 * passwords that the card itself refuses.
 */
#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_std.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "tests/card/card_sim_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

// Builds a record that passes the routine's own checks, so a test that changes one field knows
// which check must answer. The keys are copied as exactly 8 bytes without a terminator, while the
// text fields go through SetField.
TKavStdAreaRec StdRecord(const TKavAreaPassHead& head)
{
    TKavStdAreaRec rec{};
    rec.head = head;
    std::memcpy(rec.qdvNo, kTestQdvNo, 5);
    SetField(rec.areaName, "Door-A");
    std::memcpy(rec.startupKey, "STARTKEY", 8);
    SetField(rec.expiry, "20301231");
    SetField(rec.operatorId, "OP01");
    std::memcpy(rec.personalKeyB, "PERSON-B", 8);
    std::memcpy(rec.personalKeyC, "PERSON-C", 8);
    SetField(rec.key.keyName, "SUB00001");
    // One character per shared key: here keys 0 and 2 are switched on and the other seven are off.
    SetKeyFlags(rec.key, "101000000");
    // Each key is filled with its own letter, key 0 with 'a' and key 2 with 'c', so a key stored
    // at the wrong index shows up on reading.
    for (int k = 0; k < kSharedKeyCount; ++k) {
        std::memset(rec.key.keys[k], 'a' + k, kKeyBytes);
    }
    return rec;
}

QStringList Repeat(const QString& name, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << name;
    }
    return list;
}

using StdAreaTest = CardSimTest;

TEST_F(StdAreaTest, IssueRunsItsCallsInOrderAndLeavesTheAreaOnTheCard)
{
    // The second name call belongs to slot 4, where area n owns the four characters from offset n
    // * 4. For area 1 that is offset 4, for area 2 offset 8.
    ASSERT_EQ(StdAreaIssue(1, StdRecord(IssueHead())), 0u);
    const QStringList expected =
        QStringList{"KavIcGetAreaName", "KavIcCheckPassword"} + Repeat("KavIcChangeKey", 15) +
        QStringList{"KavIcChangePassword", "KavIcChangePassword", "KavIcSetAreaName", "KavIcSetAreaName"};
    EXPECT_EQ(JournalProcedures(), expected);
    EXPECT_TRUE(AreaBit(gDfInf1.issuedBits, AreaStd2));
    EXPECT_EQ(StdName(1), "Door-A");
    EXPECT_EQ(StdName(4).mid(4, 4), "1234");  // quarter 1 of the QDV-number slot

    // Read back with the new passwords: the fields and the keys whose flag was set.
    TKavStdAreaRec read{};
    read.head = MakePassHead(kIssuer, "", kOwner);
    ASSERT_EQ(StdAreaRead(1, read), 0u) << std::hex << gResult.Location;
    EXPECT_EQ(FieldText(read.operatorId), "OP01");
    EXPECT_EQ(FieldText(read.expiry), "20301231");
    EXPECT_EQ(FieldText(read.areaName), "Door-A");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.personalKeyB), 8), "PERSON-B");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.startupKey), 8), "STARTKEY");
    // A flag character '1' is read back as -1 and '0' as 0, so "101000000" gives -1 at indexes 0
    // and 2.
    const int32_t flags[9] = {-1, 0, -1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(read.key.keyFlags, flags, sizeof flags), 0);
    EXPECT_EQ(read.key.keys[2][0], 'c');
    EXPECT_EQ(read.key.keys[1][0], 0);  // flag 0: written as zero
    EXPECT_TRUE(m_errorLog.empty());
}

TEST_F(StdAreaTest, OwnChecksFailBeforeAnyCardCall)
{
    // Each row breaks one field of a valid record. The returned value puts the kind in front of
    // the code: 0x80000 with 0x8056 gives 0x88056, while the location is found only in gResult.
    // Seven characters are still too short for a password.
    struct Case {
        const char* what;
        void (*edit)(TKavStdAreaRec&);
        uint32_t location;
        uint32_t code;
    } const cases[] = {
        {"no name", [](TKavStdAreaRec& r) { SetField(r.areaName, ""); }, 0x0A021001, 0x8056},
        {"no operator", [](TKavStdAreaRec& r) { SetField(r.operatorId, ""); }, 0x0A021002, 0x8055},
        // An empty new password is refused, never replaced by the factory password.
        {"empty issuer", [](TKavStdAreaRec& r) { SetField(r.head.newIssuer, ""); }, 0x0A021003, 0x8053},
        {"short issuer", [](TKavStdAreaRec& r) { SetField(r.head.newIssuer, "1234567"); }, 0x0A021003, 0x8053},
        {"empty owner", [](TKavStdAreaRec& r) { SetField(r.head.owner, ""); }, 0x0A021004, 0x8054},
        {"short owner", [](TKavStdAreaRec& r) { SetField(r.head.owner, "abc"); }, 0x0A021004, 0x8054},
    };
    for (const Case& c : cases) {
        TKavStdAreaRec rec = StdRecord(IssueHead());
        c.edit(rec);
        EXPECT_EQ(StdAreaIssue(0, rec), 0x80000u | c.code) << c.what;
        EXPECT_EQ(gResult, (TKavResult{kKindCheck, c.code, c.location})) << c.what;
    }
    TKavAreaPassHead head = UpdateHead();
    EXPECT_EQ(StdAreaChangePassword(0, head, true, false), 0x80054u);  // the area is not issued
    EXPECT_EQ(gResult.Location, 0x0A011002u);
    // The journal was not cleared in between, so this single name read, made by the password
    // change, also proves that the six refused issues never reached the card.
    EXPECT_EQ(JournalProcedures(), QStringList{"KavIcGetAreaName"});
}

TEST_F(StdAreaTest, InjectedFailuresReportTheirStep)
{
    // The number picks which call of the procedure fails. Key changes 1 and 9 report the same
    // location, whereas 10 and 15 have locations of their own, 0x0A02100A and 0x0A02100F.
    struct Case {
        const char* procedure;
        int n;
        uint32_t location;
    } const cases[] = {
        {"KavIcGetAreaName", 1, 0x0A021005},    {"KavIcChangeKey", 1, 0x0A021009},
        {"KavIcChangeKey", 9, 0x0A021009},      {"KavIcChangeKey", 10, 0x0A02100A},
        {"KavIcChangeKey", 15, 0x0A02100F},     {"KavIcChangePassword", 1, 0x0A021010},
        {"KavIcChangePassword", 2, 0x0A021011}, {"KavIcSetAreaName", 1, 0x0A021012},
        {"KavIcSetAreaName", 2, 0x0A021013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " #" + std::to_string(c.n));
        // An issue that fails halfway may already have changed keys or passwords, so the next case
        // needs a new card.
        FreshCard();
        Inject(c.procedure, c.n, "1234");
        EXPECT_EQ(StdAreaIssue(2, StdRecord(IssueHead())), 0x21234u);
        EXPECT_EQ(gResult, (TKavResult{kKindCard, 0x1234, c.location}));
        EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaStd3));
        // Exactly one injected line shows that the failing call was reached and that the issue did
        // not repeat it.
        EXPECT_EQ(JournalLines().filter("(injected)").size(), 1);
    }
    EXPECT_TRUE(m_errorLog.empty());
}

TEST_F(StdAreaTest, LockedIssuerPasswordRenamesTheAreaAndLogsOnce)
{
    ASSERT_EQ(StdAreaIssue(0, StdRecord(IssueHead())), 0u);
    Inject("KavIcCheckPassword", 1, "6983");
    // The routine goes on to rename the area after the refusal, yet the caller still gets the
    // status and location of the password check, because the rename succeeded.
    EXPECT_EQ(StdAreaUpdate(0, StdRecord(UpdateHead())), 0x26983u);
    EXPECT_EQ(gResult, (TKavResult{kKindCard, 0x6983, 0x0A031008}));
    EXPECT_TRUE(AreaBit(gDfInf1.lockedBits, AreaStd1));
    EXPECT_EQ(StdName(0), "****************");
    ASSERT_EQ(m_errorLog.size(), 1u);
    EXPECT_EQ(m_errorLog[0].label, "標準エリア1");
    EXPECT_EQ(m_errorLog[0].result, (TKavResult{kKindCard, 0x6983, 0x0A031008}));

    // An area named with asterisks is not free: it cannot be issued again.
    EXPECT_EQ(StdAreaIssue(0, StdRecord(IssueHead())), 0x80052u);
    EXPECT_EQ(gResult.Location, 0x0A021006u);
}

TEST_F(StdAreaTest, FailingRenameOfALockedAreaReportsTheMarkStep)
{
    ASSERT_EQ(StdAreaIssue(3, StdRecord(IssueHead())), 0u);
    Inject("KavIcCheckPassword", 1, "6983");
    Inject("KavIcSetAreaName", 1, "1234");
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    // Here the rename fails as well, and its status 0x1234 replaces the 0x6983 of the password
    // check. The locked bit and the single log entry remain, so neither depends on the rename.
    EXPECT_EQ(StdAreaDelete(3, del), 0x21234u);
    EXPECT_EQ(gResult.Location, 0x0A041004u);
    EXPECT_TRUE(AreaBit(gDfInf1.lockedBits, AreaStd4));
    EXPECT_EQ(m_errorLog.size(), 1u);
}

TEST_F(StdAreaTest, WrongPasswordsLogEachTryAndTheLastLocksTheArea)
{
    ASSERT_EQ(StdAreaIssue(0, StdRecord(IssueHead())), 0u);
    const TKavAreaPassHead wrong = MakePassHead("wrong-password", "", "");
    int tries = 0;
    // Nothing is injected: the card counts the wrong tries itself. The bound of 20 only keeps the
    // loop finite, and if it were reached the check for 0x6983 below would fail.
    while (tries < 20 && gResult.Code != 0x6983) {
        ++tries;
        EXPECT_NE(StdAreaCheckPassword(0, wrong), 0u);
        EXPECT_EQ(gResult.Location, 0x0D031002u);
        if (gResult.Code != 0x6983) {
            EXPECT_FALSE(AreaBit(gDfInf1.lockedBits, AreaStd1)) << std::hex << gResult.Code;
            EXPECT_EQ(StdName(0), "Door-A");
        }
    }
    EXPECT_EQ(gResult.Code, 0x6983u);
    // The try that locks the area is logged like the ones before it, so the log holds one entry
    // per try.
    EXPECT_EQ(int(m_errorLog.size()), tries);
    EXPECT_TRUE(AreaBit(gDfInf1.lockedBits, AreaStd1));
    EXPECT_EQ(StdName(0), "****************");
}

TEST_F(StdAreaTest, UpdateWithoutNewPasswordsRewritesKeysButNeitherPasswordNorSameName)
{
    ASSERT_EQ(StdAreaIssue(0, StdRecord(IssueHead())), 0u);
    ClearJournal();
    TKavStdAreaRec rec = StdRecord(MakePassHead(kIssuer, "", ""));
    SetField(rec.areaName, "DOOR-a");  // differs only in the case of ASCII letters
    ASSERT_EQ(StdAreaUpdate(0, rec), 0u) << std::hex << gResult.Location;
    // Compared with an issue there are 14 key changes instead of 15, and neither a password change
    // nor a name write. Empty new passwords mean that the old ones stay, and a name that differs
    // only in case counts as the same, so the card keeps "Door-A".
    const QStringList expected =
        QStringList{"KavIcGetAreaName", "KavIcCheckEntryPin", "KavIcCheckPassword"} + Repeat("KavIcChangeKey", 14);
    EXPECT_EQ(JournalProcedures(), expected);
    EXPECT_EQ(StdName(0), "Door-A");
    // The passwords are still those of the issue.
    EXPECT_EQ(StdAreaCheckPassword(0, UpdateHead()), 0u);

    // Another start-up key value: the area was issued with another QDV.
    std::memcpy(rec.startupKey, "OTHERKEY", 8);
    EXPECT_EQ(StdAreaUpdate(0, rec), 0x80053u);
    EXPECT_EQ(gResult.Location, 0x0A031007u);
}

TEST_F(StdAreaTest, DeleteRestoresTheBlankArea)
{
    ASSERT_EQ(StdAreaIssue(2, StdRecord(IssueHead())), 0u);
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    ASSERT_EQ(StdAreaDelete(2, del), 0u) << std::hex << gResult.Location;
    EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaStd3));
    EXPECT_EQ(StdName(2), "                ");
    EXPECT_EQ(StdName(4).mid(8, 4), "    ");
    // The factory passwords are back: a new issue goes through.
    EXPECT_EQ(StdAreaIssue(2, StdRecord(IssueHead())), 0u);
    EXPECT_EQ(StdAreaDelete(2, del), 0u);
    EXPECT_EQ(StdAreaDelete(2, del), 0x80054u);  // no longer issued
    EXPECT_EQ(gResult.Location, 0x0A041002u);
}

TEST_F(StdAreaTest, PasswordChangeChecksItsFlagsBeforeThePasswordAndChangesOwnerFirst)
{
    ASSERT_EQ(StdAreaIssue(0, StdRecord(IssueHead())), 0u);
    ClearJournal();
    const TKavAreaPassHead change = MakePassHead(kIssuer, "issuer-pass-02", "owner-pass-02");
    // The two flags are judged after the name is read but before the password is presented, so
    // this refusal does not use up a password try.
    EXPECT_EQ(StdAreaChangePassword(0, change, true, false), 0x88059u);
    EXPECT_EQ(gResult.Location, 0x0A011005u);
    EXPECT_EQ(JournalProcedures(), QStringList{"KavIcGetAreaName"});
    ClearJournal();
    ASSERT_EQ(StdAreaChangePassword(0, change, true, true), 0u);
    EXPECT_EQ(JournalProcedures(),
              (QStringList{"KavIcGetAreaName", "KavIcCheckPassword", "KavIcChangePassword", "KavIcChangePassword"}));
    EXPECT_EQ(StdAreaCheckPassword(0, MakePassHead("issuer-pass-02", "", "")), 0u);
}

TEST(StdAreaNames, CaseIsIgnoredForAsciiLettersOnly)
{
    EXPECT_TRUE(SameNameIgnoringAsciiCase("Door-A", "DOOR-a"));
    EXPECT_FALSE(SameNameIgnoringAsciiCase("Door-A", "Door-B"));
    EXPECT_FALSE(SameNameIgnoringAsciiCase("Door", "Door-A"));
    // "\x83\x41" is one double-byte character; its trail byte is not a letter.
    EXPECT_FALSE(SameNameIgnoringAsciiCase("\x83\x41", "\x83\x61"));
    EXPECT_TRUE(SameNameIgnoringAsciiCase("x\x83\x41y", "X\x83\x41Y"));
}

}  // namespace
}  // namespace kav::test

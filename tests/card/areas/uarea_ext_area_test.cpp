/*
 * Runs the routines of the user area and the extension areas against the simulated card, from
 * issue through update and read to delete. UserRecord and ExtRecord turn a made-up file image into
 * a record, and the data read back is compared with that record. As in the standard-area tests,
 * returned values, gResult locations, the call journal and the bits in gDfInf1 are the evidence.
 * The two kinds of area differ in which refusals lock them, and an extension area also has a name
 * that must match on update.
 */
#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_uarea.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "tests/card/card_sim_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

// The first 256 bytes stay zero and the remaining 1024 carry repeating letters, starting with 'W'
// at 256 because 256 % 26 is 22. Blocks that were moved or left out therefore do not compare
// equal.
TKavUserAreaRec UserRecord(const TKavAreaPassHead& head)
{
    QByteArray file(1280, '\0');
    for (int i = 256; i < 1280; ++i) {
        file[i] = char('A' + i % 26);
    }
    return BuildUserAreaRec(head, file);
}

// The name must fit in 16 bytes: leftJustified pads a short one with blanks but does not cut a
// long one, which would make the file grow and shift what follows.
TKavExtAreaRec ExtRecord(const TKavAreaPassHead& head, bool blocks, const char* name = "EXT-NAME")
{
    QByteArray file(kExtFileSize, '\0');
    file.replace(0, 16, QByteArray(name).leftJustified(16, ' '));
    for (int i = 16; i < kExtFileSize; ++i) {
        file[i] = char(i * 7);
    }
    // Set after the fill, which would otherwise leave 272 * 7 modulo 256, that is 112, in the byte
    // that chooses between block and whole transfer.
    file[272] = blocks ? '1' : '0';
    return BuildExtAreaRec(head, file);
}

using UserAreaTest = CardSimTest;
using ExtAreaTest = CardSimTest;

TEST_F(UserAreaTest, IssueWritesTheBlocksAndUpdateNeverDoes)
{
    const TKavUserAreaRec rec = UserRecord(IssueHead());
    ASSERT_EQ(UserAreaIssue(rec), 0u) << std::hex << gResult.Code << " " << gResult.Location;
    // The password is checked a second time after both changes, and only then are the blocks
    // written.
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcYrtCheckPassword", "KavIcYrtChangePassword",
                                                "KavIcYrtChangePassword", "KavIcYrtCheckPassword",
                                                "KavIcYrtSetUserData", "KavIcYrtSetUserData", "KavIcYrtSetUserData"}));
    EXPECT_TRUE(AreaBit(gDfInf1.issuedBits, AreaUArea));
    EXPECT_EQ(UserAreaIssue(rec), 0x80052u);
    EXPECT_EQ(gResult.Location, 0x0A023001u);

    ClearJournal();
    ASSERT_EQ(UserAreaUpdate(UserRecord(MakePassHead(kIssuer, "", ""))), 0u);
    // The update carries the same blocks as the issue, so reading them back could not reveal a
    // rewrite. The journal does: one password check and no data call.
    EXPECT_EQ(JournalProcedures(), QStringList{"KavIcYrtCheckPassword"});

    TKavUserAreaRec read{};
    read.head = UpdateHead();
    ASSERT_EQ(UserAreaRead(read), 0u);
    EXPECT_EQ(std::memcmp(read.blocks, rec.blocks, sizeof rec.blocks), 0);
}

TEST_F(UserAreaTest, DeleteLeavesZeroBlocksAndFactoryPasswords)
{
    ASSERT_EQ(UserAreaIssue(UserRecord(IssueHead())), 0u);
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    ASSERT_EQ(UserAreaDelete(del), 0u);
    EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaUArea));
    TKavUserAreaRec read{};
    read.head = MakePassHead("QX-PR-MT", "", "QX-PR-WB");
    // The read succeeds although the issued bit was just found clear, so UserAreaRead does not
    // insist on an issued area. Success also shows that the factory passwords are back.
    ASSERT_EQ(UserAreaRead(read), 0u);
    EXPECT_EQ(std::count(&read.blocks[0][0], &read.blocks[0][0] + sizeof read.blocks, 0), int(sizeof read.blocks));
}

TEST_F(UserAreaTest, IssuerRefusalsAreLoggedAndOnlyLockingStatusesLock)
{
    // In 63Cx the last digit is the number of tries left. The user area counts as locked from 63C1
    // on, while one try remains, and every refusal is logged whether it locks or not.
    struct Case {
        const char* status;
        bool locked;
    } const cases[] = {{"63C4", false}, {"63C1", true}, {"63C0", true}, {"6983", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The cases share one card, so the bit and the log are reset for each. A locked bit left
        // by 63C1 would hide that 63C0 failed to set it.
        gDfInf1.lockedBits = 0;
        m_errorLog.clear();
        Inject("KavIcYrtCheckPassword", 1, c.status);
        EXPECT_NE(UserAreaCheckPassword(UpdateHead()), 0u);
        EXPECT_EQ(gResult.Location, 0x0D033002u);
        ASSERT_EQ(m_errorLog.size(), 1u);
        EXPECT_EQ(m_errorLog[0].label, "ユーザーエリア");
        EXPECT_EQ(AreaBit(gDfInf1.lockedBits, AreaUArea), c.locked);
    }
}

TEST_F(UserAreaTest, IssueOnACardOfUnknownFormatSkipsTheIssuedCheck)
{
    ASSERT_EQ(UserAreaIssue(UserRecord(IssueHead())), 0u);
    gCardKind = 999;
    ClearJournal();
    // With an unknown card kind the issued bit is not consulted, so the routine goes straight to
    // the password check. How it then fails is left open; it just must not be the "already issued"
    // code.
    EXPECT_NE(UserAreaIssue(UserRecord(IssueHead())), 0x80052u);
    EXPECT_EQ(JournalProcedures().value(0), "KavIcYrtCheckPassword");
}

TEST_F(ExtAreaTest, Data2GoesInFourBlocksOrWhole)
{
    // The flag in the record selects the transfer: four block calls or a single whole one, never
    // both. The name is written last in either case.
    for (const bool blocks : {true, false}) {
        SCOPED_TRACE(blocks);
        FreshCard();
        const TKavExtAreaRec rec = ExtRecord(IssueHead(), blocks);
        ASSERT_EQ(ExtAreaIssue(1, rec), 0u) << std::hex << gResult.Code << " " << gResult.Location;
        const QStringList calls = JournalProcedures();
        EXPECT_EQ(calls.count("KavIcZbeSetData2_Block"), blocks ? 4 : 0);
        EXPECT_EQ(calls.count("KavIcZbeSetData2"), blocks ? 0 : 1);
        EXPECT_EQ(calls.last(), "KavIcZbeSetAreaName");
        EXPECT_TRUE(AreaBit(gDfInf1.issuedBits, AreaExt2));
        EXPECT_EQ(ExtName(1), "EXT-NAME        ");

        TKavExtAreaRec read{};
        read.head = UpdateHead();
        // The flag is an input to the read as well and has to be set beforehand, as it decides how
        // data 2 is fetched.
        read.data2BlockFlag = rec.data2BlockFlag;
        ClearJournal();
        ASSERT_EQ(ExtAreaRead(1, read), 0u) << std::hex << gResult.Code << " " << gResult.Location;
        EXPECT_EQ(JournalProcedures().count("KavIcZbeGetData2_Block"), blocks ? 4 : 0);
        EXPECT_EQ(std::memcmp(read.data1, rec.data1, sizeof rec.data1), 0);
        EXPECT_EQ(std::memcmp(read.data2, rec.data2, sizeof rec.data2), 0);
        EXPECT_EQ(std::memcmp(read.data3, rec.data3, sizeof rec.data3), 0);
    }
}

TEST_F(ExtAreaTest, OwnChecksAndInjectedFailuresReportTheirStep)
{
    // The locations rise in the order of the checks. An empty and a too short new password share a
    // code, 0x8053, and only the location tells them apart: 0x0A024003 and 0x0A024004.
    struct Check {
        const char* issuer;
        const char* newIssuer;
        const char* owner;
        const char* name;
        uint32_t location;
        uint32_t code;
    } const checks[] = {
        {"QX-PR-MT", kIssuer, kOwner, "", 0x0A024001, 0x8056},
        {"short", kIssuer, kOwner, "N", 0x0A024002, 0x8051},
        {"QX-PR-MT", "", kOwner, "N", 0x0A024003, 0x8053},
        {"QX-PR-MT", "short", kOwner, "N", 0x0A024004, 0x8053},
        {"QX-PR-MT", kIssuer, "", "N", 0x0A024005, 0x8054},
        {"QX-PR-MT", kIssuer, "1234567", "N", 0x0A024006, 0x8054},
    };
    for (const Check& c : checks) {
        TKavExtAreaRec rec = ExtRecord(MakePassHead(c.issuer, c.newIssuer, c.owner), false);
        SetField(rec.areaName, c.name);
        EXPECT_EQ(ExtAreaIssue(0, rec), 0x80000u | c.code) << c.location;
        EXPECT_EQ(gResult.Location, c.location);
    }
    EXPECT_TRUE(JournalProcedures().isEmpty());

    // The blocks column must suit the procedure: the fourth block write happens only with true,
    // the whole write only with false. With the wrong value the injected failure would not be met.
    struct Failure {
        const char* procedure;
        int n;
        bool blocks;
        uint32_t location;
    } const failures[] = {
        {"KavIcZbeGetAreaName", 1, false, 0x0A024007},    {"KavIcZbeSetData1", 1, false, 0x0A02400B},
        {"KavIcZbeSetData2_Block", 4, true, 0x0A02400F},  {"KavIcZbeSetData2", 1, false, 0x0A024010},
        {"KavIcZbeChangePassword", 2, false, 0x0A024012}, {"KavIcZbeCheckPassword", 2, true, 0x0A024013},
        {"KavIcZbeSetData3", 1, false, 0x0A024014},       {"KavIcZbeSetAreaName", 1, false, 0x0A024015},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(std::string(f.procedure) + " #" + std::to_string(f.n));
        FreshCard();
        Inject(f.procedure, f.n, "1234");
        EXPECT_EQ(ExtAreaIssue(2, ExtRecord(IssueHead(), f.blocks)), 0x21234u);
        EXPECT_EQ(gResult.Location, f.location);
        // This holds even when the last call, the name write, fails, so the issued bit is set only
        // after the whole sequence has succeeded.
        EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaExt3));
    }
}

TEST_F(ExtAreaTest, UpdateNeedsTheCardsNameByteForByte)
{
    ASSERT_EQ(ExtAreaIssue(0, ExtRecord(IssueHead(), false, "Ext-Name")), 0u);
    // Unlike a standard area, an extension area treats a difference in case as another name and
    // refuses the update.
    EXPECT_EQ(ExtAreaUpdate(0, ExtRecord(UpdateHead(), false, "EXT-NAME")), 0x80051u);
    EXPECT_EQ(gResult.Location, 0x0A034009u);
    // The area was issued with a whole transfer and is updated in blocks, so the mode may change
    // between the two.
    ASSERT_EQ(ExtAreaUpdate(0, ExtRecord(UpdateHead(), true, "Ext-Name")), 0u)
        << std::hex << gResult.Code << " " << gResult.Location;
    EXPECT_EQ(ExtAreaUpdate(1, ExtRecord(UpdateHead(), false, "Ext-Name")), 0x80054u);
    EXPECT_EQ(gResult.Location, 0x0A034008u);
}

TEST_F(ExtAreaTest, LockingStatusesOfTheIssuerCheck)
{
    ASSERT_EQ(ExtAreaIssue(0, ExtRecord(IssueHead(), false)), 0u);

    // Tries left: logged, not locked.
    Inject("KavIcZbeCheckPassword", 1, "63C0");
    EXPECT_EQ(ExtAreaCheckPassword(0, UpdateHead()), 0x263C0u);
    EXPECT_EQ(m_errorLog.size(), 1u);
    EXPECT_FALSE(AreaBit(gDfInf1.lockedBits, AreaExt1));

    // A read refused with the lock status: locked bit, next step, the name stays.
    Inject("KavIcZbeCheckPassword", 1, "6983");
    TKavExtAreaRec read{};
    read.head = UpdateHead();
    EXPECT_EQ(ExtAreaRead(0, read), 0x26983u);
    EXPECT_EQ(gResult.Location, 0x0D014006u);
    EXPECT_TRUE(AreaBit(gDfInf1.lockedBits, AreaExt1));
    EXPECT_EQ(ExtName(0), "EXT-NAME        ");
    EXPECT_EQ(m_errorLog.size(), 2u);

    // Any other routine renames the locked area.
    Inject("KavIcZbeCheckPassword", 1, "6983");
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    // The read before already set the locked bit without touching the name, so the asterisks
    // checked below come from this delete.
    EXPECT_EQ(ExtAreaDelete(0, del), 0x26983u);
    EXPECT_EQ(gResult.Location, 0x0A044004u);
    EXPECT_EQ(ExtName(0), "****************");
    EXPECT_EQ(m_errorLog.back().label, "拡張エリア1");
}

TEST_F(ExtAreaTest, NameReadFailureIsReported)
{
    Inject("KavIcZbeGetAreaName", 1, "1234");
    char names[3][kAreaNameField] = {};
    EXPECT_EQ(ExtAreaGetNames(names), 0x21234u);
    EXPECT_EQ(gResult.Location, 0x0D022001u);
}

TEST_F(ExtAreaTest, DeleteClearsTheAreaForANewIssue)
{
    // Issuing in blocks and then again as a whole shows that the delete leaves nothing behind that
    // ties the area to the first mode.
    ASSERT_EQ(ExtAreaIssue(2, ExtRecord(IssueHead(), true)), 0u);
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    ASSERT_EQ(ExtAreaDelete(2, del), 0u) << std::hex << gResult.Code << " " << gResult.Location;
    EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaExt3));
    EXPECT_EQ(ExtName(2), "                ");
    EXPECT_EQ(ExtAreaIssue(2, ExtRecord(IssueHead(), false)), 0u);
}

}  // namespace
}  // namespace kav::test

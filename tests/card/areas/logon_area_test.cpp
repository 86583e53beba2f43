#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_logon.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/packed_field.h"

#include <cstring>

namespace kav::test {
namespace {

template <typename Rec>
Rec LogonRecord(const TKavAreaPassHead& head, int functionValue, const char* changeDate, bool userArea)
{
    Rec rec{};
    rec.head = head;
    SetField(rec.userName, "yamada.t");
    SetField(rec.winPassword, "Win-Pass-1234");
    SetField(rec.expiry, "20301231");
    SetField(rec.domain, "OFFICE");
    SetField(rec.groupText, "staff;AB");
    SetField(rec.tail.alias, "taro");
    std::memcpy(rec.tail.startupKey, "STARTKEY", 8);
    SetFunctionFlags(rec.tail, functionValue);
    rec.tail.pwChange = MakePwChangeBlock(changeDate, userArea);
    return rec;
}

TKavAreaPassHead ReadHead()
{
    return MakePassHead(kIssuer, kIssuer, kOwner);
}

using LogonAreaTest = CardSimTest;

TEST(LogonValues, OptionBytesAndDateBlock)
{
    // Option byte A: 0x02 without function 4, 0x04 with function 2, 0x08 without function 1.
    const uint8_t expectedA[8] = {0x0A, 0x02, 0x0E, 0x06, 0x08, 0x00, 0x0C, 0x04};
    for (int value = 0; value < 8; ++value) {
        TKavLogonTail tail{};
        SetFunctionFlags(tail, value);
        EXPECT_EQ(LogonOptionA(tail), expectedA[value]) << value;
        EXPECT_EQ(LogonOptionB(tail), 0);
    }
    TKavLogonTail tail{};
    SetFunctionFlags(tail, 7);
    tail.reservedA[0] = 1;
    tail.reservedA[3] = -1;
    tail.pwChange.userAreaFlag = -1;
    tail.pwChange.reserved[6] = 5;
    EXPECT_EQ(LogonOptionA(tail), 0x94);
    EXPECT_EQ(LogonOptionB(tail), 0x81);

    uint8_t block[4] = {};
    ASSERT_TRUE(LogonDateBlock("29991231", block));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(block), 4), QByteArray("\x1d\x63\x0c\x1f", 4));
    EXPECT_FALSE(LogonDateBlock("2099-231", block));
}

TEST_F(LogonAreaTest, FunctionValueAndDateBlockRoundTripThroughTheCard)
{
    ASSERT_EQ(LogonAreaIssue40(LogonRecord<TKavLogonAreaRec40>(IssueHead(), 0, "29991231", false)), 0u)
        << std::hex << gResult.Code << " " << gResult.Location;
    EXPECT_EQ(JournalProcedures(), QStringList{"KavIcWnxWriteUserInformationEx4"});
    EXPECT_TRUE(AreaBit(gDfInf1.issuedBits, AreaLogon));
    for (int value = 0; value < 8; ++value) {
        SCOPED_TRACE(value);
        const char* date = value % 2 ? "20000101" : "20240509";
        ASSERT_EQ(LogonAreaUpdate40(LogonRecord<TKavLogonAreaRec40>(UpdateHead(), value, date, value > 3)), 0u);
        TKavLogonAreaRec40 read{};
        read.head = ReadHead();
        ASSERT_EQ(LogonAreaRead40(read), 0u) << std::hex << gResult.Code << " " << gResult.Location;
        EXPECT_EQ(FunctionValue(read.tail), value);
        EXPECT_EQ(FieldText(read.tail.pwChange.changeDate), date);
        EXPECT_EQ(test::ByValue(read.tail.pwChange.userAreaFlag), value > 3 ? -1 : 0);
        EXPECT_EQ(FieldText(read.userName), "yamada.t");
        EXPECT_EQ(FieldText(read.winPassword), "Win-Pass-1234");
        EXPECT_EQ(FieldText(read.groupText), "staff;AB");
    }
}

TEST_F(LogonAreaTest, IssueRefusesAnIssuedAreaUnlessTheCardFormatIsUnknown)
{
    const auto rec = LogonRecord<TKavLogonAreaRec50>(IssueHead(), 3, "29991231", false);
    ASSERT_EQ(LogonAreaIssue50(rec), 0u);
    ClearJournal();
    EXPECT_EQ(LogonAreaIssue50(rec), 0x80052u);
    EXPECT_EQ(gResult.Location, 0x0A025001u);
    EXPECT_TRUE(JournalProcedures().isEmpty());
    gCardKind = 999;
    (void)LogonAreaIssue50(rec);
    EXPECT_EQ(JournalProcedures(), QStringList{"KavIcWnxWriteUserInformationEx5"});
}

TEST_F(LogonAreaTest, AChangeDateThatIsNotANumberIsASystemFailure)
{
    const auto rec = LogonRecord<TKavLogonAreaRec40>(IssueHead(), 0, "2999x231", false);
    EXPECT_EQ(LogonAreaIssue40(rec) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(gResult.Kind, kKindSystem);
    EXPECT_EQ(gResult.Location, 0x0A025000u);
    EXPECT_TRUE(JournalProcedures().isEmpty());
}

TEST_F(LogonAreaTest, RefusedWritesAreLoggedAndLockedByStatus)
{
    struct Case {
        const char* status;
        bool logged;
        bool locked;
    } const cases[] = {{"63C5", true, false},
                       {"6983", true, true},
                       {"63C1", true, true},
                       {"2000", true, false},
                       {"1234", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FreshCard();
        m_errorLog.clear();
        Inject("KavIcWnxWriteUserInformationEx4", 1, c.status);
        const uint32_t value = LogonAreaIssue40(LogonRecord<TKavLogonAreaRec40>(IssueHead(), 0, "29991231", false));
        EXPECT_EQ(value, 0x20000u | QByteArray(c.status).toUInt(nullptr, 16));
        EXPECT_EQ(gResult.Location, 0x0A025002u);
        EXPECT_EQ(m_errorLog.size(), c.logged ? 1u : 0u);
        EXPECT_EQ(AreaBit(gDfInf1.lockedBits, AreaLogon), c.locked);
        EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaLogon));
    }
}

TEST_F(LogonAreaTest, UpdateKeepsTheIssuerPasswordWhenNoNewOneIsGiven)
{
    ASSERT_EQ(LogonAreaIssue40(LogonRecord<TKavLogonAreaRec40>(IssueHead(), 0, "29991231", false)), 0u);
    auto rec = LogonRecord<TKavLogonAreaRec40>(MakePassHead(kIssuer, "", kOwner), 1, "29991231", false);
    ASSERT_EQ(LogonAreaUpdate40(rec), 0u);
    EXPECT_EQ(LogonAreaCheckPassword(ReadHead()), 0u);
    SetField(rec.head.owner, "");
    EXPECT_EQ(LogonAreaUpdate40(rec), 0x88054u);
    EXPECT_EQ(gResult.Location, 0x0A035002u);
}

TEST_F(LogonAreaTest, ReadsOfOtherVersions)
{
    // A blank card: format 40 and 50 both report the area as not issued.
    TKavLogonAreaRec40 read40{};
    read40.head = MakePassHead("QX-PR-MT", "", "QX-PR-WB");
    EXPECT_EQ(LogonAreaRead40(read40), 0x82001u);
    EXPECT_EQ(gResult.Location, 0x0D012008u);

    // An area of version 05 00 read as format 40: another version.
    ASSERT_EQ(LogonAreaIssue50(LogonRecord<TKavLogonAreaRec50>(IssueHead(), 5, "20240509", true)), 0u);
    read40.head = ReadHead();
    EXPECT_EQ(LogonAreaRead40(read40), 0x82002u);
    EXPECT_EQ(gResult.Location, 0x0D012009u);
    TKavLogonAreaRec50 read50{};
    read50.head = ReadHead();
    ASSERT_EQ(LogonAreaRead50(read50), 0u);
    EXPECT_EQ(FieldText(read50.version), "50");
    EXPECT_EQ(FunctionValue(read50.tail), 5);
    EXPECT_EQ(FieldText(read50.tail.pwChange.changeDate), "20240509");

    // An older area (version 03 00): format 40 calls it another version, format 50 not issued.
    ASSERT_EQ(KavSimSetLogonVersion(3, 0), KAV_SIM_OK);
    EXPECT_EQ(LogonAreaRead40(read40), 0x82002u);
    EXPECT_EQ(gResult.Location, 0x0D012009u);
    TKavLogonAreaRec50 old{};
    old.head = ReadHead();
    EXPECT_EQ(LogonAreaRead50(old), 0x82001u);
    EXPECT_EQ(gResult.Location, 0x0D012008u);

    // Format 50 reading a format 40 area fills the date and the user-area flag.
    ASSERT_EQ(KavSimSetLogonVersion(4, 0), KAV_SIM_OK);
    TKavLogonAreaRec50 as40{};
    as40.head = ReadHead();
    ASSERT_EQ(LogonAreaRead50(as40), 0u) << std::hex << gResult.Code;
    EXPECT_EQ(FieldText(as40.version), "40");
    EXPECT_EQ(FieldText(as40.tail.pwChange.changeDate), "20240509");
    EXPECT_EQ(test::ByValue(as40.tail.pwChange.userAreaFlag), -1);
}

TEST_F(LogonAreaTest, DeleteAndPasswordChangeLogEveryRefusedIssuerCheck)
{
    ASSERT_EQ(LogonAreaIssue40(LogonRecord<TKavLogonAreaRec40>(IssueHead(), 0, "29991231", false)), 0u);
    TKavDeleteRec del{};
    SetField(del.currentIssuer, kIssuer);
    Inject("KavIcWnxCheckPassword", 1, "1234");
    EXPECT_EQ(LogonAreaDelete(del), 0x21234u);
    EXPECT_EQ(gResult.Location, 0x0A042001u);
    ASSERT_EQ(m_errorLog.size(), 1u);
    EXPECT_EQ(m_errorLog[0].label, "ログオンエリア");
    EXPECT_FALSE(AreaBit(gDfInf1.lockedBits, AreaLogon));

    Inject("KavIcWnxCheckPassword", 1, "63C1");
    EXPECT_EQ(LogonAreaChangePassword(ReadHead(), false, true), 0x263C1u);
    EXPECT_EQ(gResult.Location, 0x0A012005u);
    EXPECT_TRUE(AreaBit(gDfInf1.lockedBits, AreaLogon));

    ClearJournal();
    ASSERT_EQ(LogonAreaDelete(del), 0u);
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcWnxCheckPassword", "KavIcWnxChangePassword",
                                                "KavIcWnxChangePassword", "KavIcWnxCheckPassword", "KavIcWnxSetData"}));
    EXPECT_FALSE(AreaBit(gDfInf1.issuedBits, AreaLogon));
}

}  // namespace
}  // namespace kav::test

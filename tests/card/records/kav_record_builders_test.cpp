#include "card/records/kav_record_builders.h"
#include "card/records/kav_card_fields.h"
#include "tests/support/packed_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kav {
namespace {

template <typename T>
QByteArray Bytes(const T& rec)
{
    return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}

TEST(CardRecords, TextFieldsAreBoundedAndZeroPadded)
{
    const TKavAreaPassHead head = MakePassHead("12345678901234567890", "", QByteArray("ab\0cd", 5));
    EXPECT_EQ(FieldText(head.currentIssuer), "1234567890123456");  // 16 bytes and the NUL
    EXPECT_EQ(head.currentIssuer[16], '\0');
    EXPECT_TRUE(FieldEmpty(head.newIssuer));
    EXPECT_EQ(FieldText(head.owner), "ab");
    EXPECT_EQ(Bytes(head).mid(34 + 2), QByteArray(15, '\0'));
}

TEST(CardRecords, KeyFlagsOnlyZeroCharacterClears)
{
    TKavKeyEntry entry{};
    SetKeyFlags(entry, "101000000");
    const int32_t expected[9] = {-1, 0, -1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(entry.keyFlags, expected, sizeof expected), 0);
    SetKeyFlags(entry, "0 0Y00000");
    EXPECT_EQ(test::ByValue(entry.keyFlags[1]), -1);  // a blank sets
    EXPECT_EQ(test::ByValue(entry.keyFlags[3]), -1);
    EXPECT_EQ(test::ByValue(entry.keyFlags[0]), 0);
}

TEST(CardRecords, FunctionValueSplitsIntoThreeFlagsAndBack)
{
    struct Case {
        int value;
        int32_t f4, f2, f1;
    } const cases[] = {{0, 0, 0, 0},  {1, 0, 0, -1},  {2, 0, -1, 0},  {3, 0, -1, -1},
                       {4, -1, 0, 0}, {5, -1, 0, -1}, {6, -1, -1, 0}, {7, -1, -1, -1}};
    for (const Case& c : cases) {
        TKavLogonTail tail{};
        SetFunctionFlags(tail, c.value);
        EXPECT_EQ(test::ByValue(tail.function4), c.f4) << c.value;
        EXPECT_EQ(test::ByValue(tail.function2), c.f2) << c.value;
        EXPECT_EQ(test::ByValue(tail.function1), c.f1) << c.value;
        EXPECT_EQ(FunctionValue(tail), c.value);
    }
}

TEST(CardRecords, OwnerPasswordChangeDateRule)
{
    const QDate today(2024, 5, 9);
    EXPECT_EQ(OwnerPwChangeDate(false, true, today), "29991231");
    EXPECT_EQ(OwnerPwChangeDate(true, true, today), "20000101");
    EXPECT_EQ(OwnerPwChangeDate(true, false, today), "20240509");
    const TKavPwChangeBlock block = MakePwChangeBlock("29991231", true);
    EXPECT_EQ(Bytes(block), QByteArray("29991231\0\xff\xff\xff\xff", 13) + QByteArray(28, '\0'));
}

TEST(CardRecords, UserAreaBlocksComeFromFileBytes256To1279)
{
    QByteArray file(1300, '\0');
    std::memcpy(file.data(), "KAV Application Logon", 22);
    for (int i = 256; i < 1280; ++i) {
        file[i] = char(i % 251);
    }
    const TKavUserAreaRec rec = BuildUserAreaRec(MakePassHead("QX-PR-MT", "issuer01", "owner001"), file);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.blocks[0]), 512), QByteArray(512, '\0'));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.blocks[1]), 1024), file.mid(256, 1024));
    EXPECT_EQ(FieldText(rec.head.newIssuer), "issuer01");

    // A short file leaves the missing bytes zero.
    const TKavUserAreaRec shortRec = BuildUserAreaRec({}, file.left(300));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(shortRec.blocks[1]), 44), file.mid(256, 44));
    EXPECT_EQ(shortRec.blocks[1][44], 0);
    EXPECT_EQ(shortRec.blocks[2][0], 0);
}

TEST(CardRecords, ExtensionRecordFromAreaFile)
{
    QByteArray file(kExtFileSize, '\0');
    std::memcpy(file.data(), "EXTAREA-NAME-16B", 16);
    file.replace(16, 3, "D1!");
    file.replace(273, 3, "D2!");
    file.replace(1297, 3, "D3!");
    for (const char flag : {'0', 'Y', ' ', '\0', '1'}) {
        file[272] = flag;
        const TKavExtAreaRec rec = BuildExtAreaRec({}, file);
        EXPECT_EQ(rec.data2BlockFlag, flag == '1' ? -1 : 0) << flag;
        EXPECT_EQ(FieldText(rec.areaName), "EXTAREA-NAME-16B");
        EXPECT_EQ(rec.areaName[16], '\0');
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.data1), 3), "D1!");
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.data2), 3), "D2!");
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.data3), 3), "D3!");
    }
}

TEST(CardRecords, DfInf1DateVersionAndBits)
{
    TKavDfInf1 info{};
    SetDfInf1Date(info, QDate(2009, 3, 7));
    SetDfInf1Version(info, 1, 0, 1);
    EXPECT_EQ(Bytes(info).mid(7, 5), QByteArray("\x09\x03\x07\x21\x01", 5));
    SetDfInf1Date(info, QDate(2031, 12, 25));
    EXPECT_EQ(Bytes(info).mid(7, 3), QByteArray("\x31\x12\x25", 3));

    info.issuedBits = WithAreaBit(info.issuedBits, AreaExt3, true);
    info.issuedBits = WithAreaBit(info.issuedBits, AreaLogon, true);
    EXPECT_EQ(Bytes(info).mid(12, 2), QByteArray("\x10\x01", 2));  // little-endian 0x0110
    info.issuedBits = WithAreaBit(info.issuedBits, AreaExt3, false);
    EXPECT_EQ(info.issuedBits, 0x10);
    EXPECT_TRUE(AreaBit(info.issuedBits, AreaLogon));
}

}  // namespace
}  // namespace kav

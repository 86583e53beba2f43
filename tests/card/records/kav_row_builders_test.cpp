#include "card/records/kav_row_builders.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_record_builders.h"
#include "tests/support/packed_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kav {
namespace {

TEST(RowBuilders, StandardRecordFromRows)
{
    TKavStdRow row{};
    SetField(row.operator_id, "OP-0001");
    SetField(row.invalid_date, "20301231");
    std::memcpy(row.std_data.sharedKeys, "101000000", 9);
    TKavAreaNameRow nameRow{};
    SetField(nameRow.areaname, "Door-A");
    SetField(nameRow.subcode, "SUB00001");
    StdAreaKeys keys;
    std::memset(keys.shared.keys, 0x5A, sizeof keys.shared.keys);
    std::memcpy(keys.personalB, "PERSON-B", 8);
    std::memcpy(keys.personalC, "PERSON-C", 8);
    const uint8_t startup[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const TKavStdAreaRec rec =
        BuildStdAreaRec(MakePassHead("QX-PR-MT", "issuer01", "owner001"), "123456", startup, row, nameRow, keys);
    EXPECT_EQ(QByteArray(rec.qdvNo, 5), "12345");  // exactly five characters
    EXPECT_EQ(FieldText(rec.areaName), "Door-A");
    EXPECT_EQ(FieldText(rec.operatorId), "OP-0001");
    EXPECT_EQ(FieldText(rec.expiry), "20301231");
    EXPECT_EQ(FieldText(rec.key.keyName), "SUB00001");
    EXPECT_EQ(test::ByValue(rec.key.keyFlags[0]), -1);
    EXPECT_EQ(test::ByValue(rec.key.keyFlags[1]), 0);
    EXPECT_EQ(test::ByValue(rec.key.keyFlags[2]), -1);
    EXPECT_EQ(rec.key.keys[8][7], 0x5A);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.personalKeyC), 8), "PERSON-C");
    EXPECT_EQ(rec.startupKey[7], 8);
}

TEST(RowBuilders, LogonRecordsAreBoundedByTheirFormat)
{
    TKavLogonRow row{};
    SetField(row.username, "yamada.taro");
    SetField(row.group, "a-rather-long-group;ABCDEFGHIJKL");  // 32 bytes
    SetField(row.alias, "taro");
    SetField(row.domain, "OFFICE");
    row.function = 5;
    const uint8_t startup[8] = {};
    const QByteArray password = "12345678901234567890";
    const TKavPwChangeBlock block = MakePwChangeBlock("20000101", true);
    const TKavLogonAreaRec40 rec40 = BuildLogonAreaRec40({}, row, password, startup, block);
    const TKavLogonAreaRec50 rec50 = BuildLogonAreaRec50({}, row, password, startup, block);
    EXPECT_EQ(FieldText(rec40.winPassword), "12345678901234");
    EXPECT_EQ(FieldText(rec50.winPassword), password);
    EXPECT_EQ(FieldText(rec40.groupText), "a-rather-long-group;ABCDEFGHIJKL");
    EXPECT_EQ(FieldText(rec50.groupText), "a-rather-long-group;ABCDEF");
    EXPECT_EQ(FunctionValue(rec50.tail), 5);
    EXPECT_EQ(test::ByValue(rec40.tail.function2), 0);
    EXPECT_EQ(FieldText(rec40.tail.pwChange.changeDate), "20000101");
    EXPECT_EQ(test::ByValue(rec50.tail.pwChange.userAreaFlag), -1);
    EXPECT_EQ(rec50.version[0], '\0');
    // From the alias on, both formats share their bytes.
    EXPECT_EQ(std::memcmp(&rec40.tail, &rec50.tail, sizeof rec40.tail), 0);
}

TEST(RowBuilders, UserAreaFlagAndThePasswordChangeBlockOfTheRow)
{
    TKavUserRow user{};
    EXPECT_FALSE(UserAreaFlag(user));
    user.areas[AreaUArea].auto_ = 12;  // an issued user area the run does not write
    EXPECT_TRUE(UserAreaFlag(user));
    user.areas[AreaUArea] = {};
    user.areas[AreaUArea].update = 1;
    EXPECT_TRUE(UserAreaFlag(user));

    TKavLogonRow row{};
    SetField(row.logon_data.windowsPassword, "kept");
    PutPwChangeBlock(row, MakePwChangeBlock("29991231", true));
    EXPECT_EQ(FieldText(row.logon_data.ownerPwChangeDate), "29991231");
    EXPECT_EQ(test::ByValue(row.logon_data.hasUserArea), -1);
    EXPECT_EQ(FieldText(row.logon_data.windowsPassword), "kept");

    const auto dateOnly =
        BuildLogonDateOnly<TKavLogonAreaRec50>(MakePassHead("a", "b", "c"), MakePwChangeBlock("20240101", false));
    EXPECT_EQ(FieldText(dateOnly.head.owner), "c");
    EXPECT_EQ(FieldText(dateOnly.tail.pwChange.changeDate), "20240101");
    EXPECT_EQ(dateOnly.userName[0], '\0');
}

}  // namespace
}  // namespace kav

#include "card/areas/kav_card_checks.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_std.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "tests/card/card_sim_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

using CardChecksTest = CardSimTest;

TEST_F(CardChecksTest, SerialAndTheUsersSerial)
{
    char serial[17] = {};
    QString message;
    ASSERT_TRUE(ReadKeySerial(serial, message));
    EXPECT_EQ(QString::fromLatin1(serial), m_serial);

    char selected[17] = {};
    std::memcpy(selected, serial, 17);
    EXPECT_EQ(CheckKeyMatchesUser(selected, message), 0);
    selected[15] = selected[15] == '0' ? '1' : '0';
    EXPECT_EQ(CheckKeyMatchesUser(selected, message), 9);
    EXPECT_EQ(message, "選択したKavユーザーと認証キーの情報が異なります。");

    Inject("KavIcGetSerialNo", 1, "2015");
    EXPECT_FALSE(ReadKeySerial(serial, message));
    EXPECT_TRUE(message.startsWith("認証キー抜き差しエラーです。"));
}

TEST_F(CardChecksTest, AreaNamesGoIntoTheUsersRows)
{
    TKavStdAreaRec std{};
    std.head = IssueHead();
    std::memcpy(std.qdvNo, kTestQdvNo, 5);
    SetField(std.areaName, "Door-B");
    SetField(std.operatorId, "OP");
    ASSERT_EQ(StdAreaIssue(1, std), 0u);
    gStdAreaNameRows[0].areaname_auto = 5;
    SetField(gStdAreaNameRows[0].areaname, "stale");
    SetField(gExtRows[2].areaname, "stale");
    QString message;
    ASSERT_TRUE(ReadAllAreaNames(message));
    EXPECT_EQ(FieldText(gStdAreaNameRows[0].areaname), "");  // 16 blanks: a free area
    EXPECT_EQ(gStdAreaNameRows[0].areaname_auto, 0);
    EXPECT_EQ(FieldText(gStdAreaNameRows[1].areaname), "Door-B");
    EXPECT_EQ(FieldText(gExtRows[2].areaname), "");
    EXPECT_EQ(QByteArray(gCardAreaNames[1]), "Door-B");

    Inject("KavIcZbeGetAreaName", 1, "1234");
    EXPECT_FALSE(ReadAllAreaNames(message));
    EXPECT_EQ(message, "エリア名称取得に失敗しました。");
}

}  // namespace
}  // namespace kav::test

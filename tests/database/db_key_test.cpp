// Binding a database to its QDV, and the blocks enciphered through it.

#include "core/db/kav_db_file.h"
#include "core/db/kav_db_key.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "devices/kav_sim_control.h"
#include "tests/database/db_fixture.h"
#include "tests/support/packed_field.h"

namespace kav::test {
namespace {

using DbKeyTest = DbTest;

TEST_F(DbKeyTest, OpensWithItsOwnQdvAndReadsEverything)
{
    CreateDb();
    gAutoNumbers = {9, 9, 9, 9, 9};
    TKavVersionRow version;
    ASSERT_EQ(OpenDB(result, version, message), kDbOk) << message.toStdString();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.release, 1);
    EXPECT_STREQ(version.version_data.logonFormat, "40");
    EXPECT_EQ(gAutoNumbers, (std::array<int32_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteDays), 7);
}

TEST_F(DbKeyTest, AnotherQdvIsRefusedBeforeAnythingElseIsRead)
{
    CreateDb();
    SwitchToOtherQdv();
    gAutoNumbers = {5, 5, 5, 5, 5};
    gSettings.stored.remoteDays = 99;
    TKavVersionRow version;
    version.major = 77;
    ASSERT_EQ(OpenDB(result, version, message), kDbOtherQdv);
    EXPECT_EQ(version.major, 77);
    EXPECT_EQ(gAutoNumbers, (std::array<int32_t, 5>{5, 5, 5, 5, 5}));
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteDays), 99);
    QString shown;
    GetDBResultText(kDbOtherQdv, QString(), message, shown);
    EXPECT_EQ(shown, QStringLiteral("発行QDVが違います。"));
}

TEST_F(DbKeyTest, DatabaseWithoutStoredValueIsBoundAtFirstOpening)
{
    const QStringList changes = {QStringLiteral("DROP TABLE qdv_tbl"), QStringLiteral("DELETE FROM qdv_tbl")};
    for (const QString& change : changes) {
        SCOPED_TRACE(change.toStdString());
        dbPath = gDBPath = world.File(QString::number(qHash(change)) + QStringLiteral(".kvdb"));
        CreateDb();
        Sql(change);
        TKavVersionRow version;
        ASSERT_EQ(OpenDB(result, version, message), kDbOk) << message.toStdString();
        EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM qdv_tbl")), 1);
        ASSERT_EQ(OpenDB(result, version, message), kDbOk);
    }
    SwitchToOtherQdv();  // both are bound now: another QDV is refused
    for (const QString& change : changes) {
        gDBPath = world.File(QString::number(qHash(change)) + QStringLiteral(".kvdb"));
        TKavVersionRow version;
        EXPECT_EQ(OpenDB(result, version, message), kDbOtherQdv);
    }
}

TEST_F(DbKeyTest, MissingFileIsNotCreatedByOpening)
{
    TKavVersionRow version;
    EXPECT_EQ(OpenDB(result, version, message), kDbFailed);
    EXPECT_EQ(message, QStringLiteral("データベースへのアクセスが失敗しました。"));
    EXPECT_FALSE(QFile::exists(dbPath));
}

TEST_F(DbKeyTest, QdvFailureWhileOpeningGivesOne)
{
    CreateDb();
    ASSERT_EQ(KavSimInject("KavQdvNewCipherDataAnyKey", 1, "0009"), KAV_SIM_OK);
    TKavVersionRow version;
    EXPECT_EQ(OpenDB(result, version, message), kDbQdvFailed);
    EXPECT_EQ(result.Kind, kKindQdv);
    EXPECT_EQ(result.Code, 0x9u);
}

struct Rows {
    TKavUserRow user;
    TKavStdRow std[kStdAreaCount];
    TKavLogonRow logon;
    TKavUAreaRow uarea;
    TKavExtRow ext[kExtAreaCount];
};

Rows SampleRows()
{
    Rows r;
    std::memcpy(r.user.user_data.kav_username, "yamada", 6);
    r.user.user_data.cardKind = 1;
    for (int i = 0; i < kStdAreaCount; ++i) {
        r.std[i].std_auto = i + 1;
        std::memcpy(r.std[i].std_data.sharedKeys, "101000000", 9);
    }
    r.logon.logon_auto = 1;
    std::memcpy(r.logon.logon_data.windowsPassword, "Secret-1", 8);
    r.uarea.uarea_auto = 0;  // the user has no user area
    r.uarea.uarea_data.accountFile[0] = u'X';
    r.ext[0].ext_auto = 3;
    r.ext[0].ext_data.bytes[0] = 7;
    return r;
}

TEST_F(DbKeyTest, BlocksAreEncipheredIntoCopiesAndComeBack)
{
    CreateDb();
    ASSERT_EQ(PrepareDBKey(result), kDbOk);
    Rows rows = SampleRows();
    const Rows before = rows;
    TKavStoredBlocks stored;
    ASSERT_EQ(EncipherRecordFields(rows.user, rows.std, rows.logon, rows.uarea, rows.ext, stored, result), kDbOk);
    // The caller's rows are untouched, the stored blocks are not plain.
    EXPECT_EQ(std::memcmp(&rows, &before, sizeof(rows)), 0);
    EXPECT_NE(std::memcmp(&stored.std[0], &rows.std[0].std_data, kStdDataSize), 0);
    EXPECT_NE(std::memcmp(&stored.logon, &rows.logon.logon_data, kLogonDataSize), 0);

    // As read back from the file: the stored blocks in the rows.
    Rows read = rows;
    read.user.user_data = stored.user;
    for (int i = 0; i < kStdAreaCount; ++i) read.std[i].std_data = stored.std[i];
    read.logon.logon_data = stored.logon;
    read.uarea.uarea_data = stored.uarea;  // id 0: passes through as it is
    for (int i = 0; i < kExtAreaCount; ++i) read.ext[i].ext_data = stored.ext[i];
    ASSERT_EQ(DecipherRecordFields(read.user, read.std, read.logon, read.uarea, read.ext, result), kDbOk);
    EXPECT_EQ(std::memcmp(read.user.user_data.checkValue, DBCheckValue(), kCheckValueSize), 0);
    EXPECT_EQ(std::memcmp(&read.user.user_data.pad8, &before.user.user_data.pad8, kUserDataSize - 8), 0);
    for (int i = 0; i < kStdAreaCount; ++i) {
        EXPECT_EQ(std::memcmp(&read.std[i].std_data, &before.std[i].std_data, kStdDataSize), 0);
    }
    EXPECT_EQ(std::memcmp(&read.logon.logon_data, &before.logon.logon_data, kLogonDataSize), 0);
    EXPECT_EQ(std::memcmp(&read.uarea.uarea_data, &stored.uarea, kUAreaDataSize), 0);
    EXPECT_EQ(std::memcmp(&read.ext[0].ext_data, &before.ext[0].ext_data, kExtDataSize), 0);
    EXPECT_EQ(std::memcmp(&read.ext[1].ext_data, &stored.ext[1], kExtDataSize), 0);  // id 0
}

TEST_F(DbKeyTest, UserBlockOfAnotherQdvGivesTwoAndLeavesTheRows)
{
    CreateDb();
    ASSERT_EQ(PrepareDBKey(result), kDbOk);
    Rows rows = SampleRows();
    TKavStoredBlocks stored;
    ASSERT_EQ(EncipherRecordFields(rows.user, rows.std, rows.logon, rows.uarea, rows.ext, stored, result), kDbOk);
    rows.user.user_data = stored.user;
    rows.std[0].std_data = stored.std[0];
    const Rows copied = rows;

    SwitchToOtherQdv();
    ASSERT_EQ(PrepareDBKey(result), kDbOk);
    EXPECT_EQ(DecipherRecordFields(rows.user, rows.std, rows.logon, rows.uarea, rows.ext, result), kDbOtherQdv);
    EXPECT_EQ(std::memcmp(&rows, &copied, sizeof(rows)), 0);
}

TEST_F(DbKeyTest, DeviceFailureHalfWayChangesNoRow)
{
    CreateDb();
    ASSERT_EQ(PrepareDBKey(result), kDbOk);
    Rows rows = SampleRows();
    TKavStoredBlocks stored;
    ASSERT_EQ(EncipherRecordFields(rows.user, rows.std, rows.logon, rows.uarea, rows.ext, stored, result), kDbOk);
    rows.user.user_data = stored.user;
    for (int i = 0; i < kStdAreaCount; ++i) rows.std[i].std_data = stored.std[i];
    const Rows copied = rows;
    ASSERT_EQ(KavSimInject("KavQdvNewDecipherDataAnyKey", 3, "0009"), KAV_SIM_OK);
    EXPECT_EQ(DecipherRecordFields(rows.user, rows.std, rows.logon, rows.uarea, rows.ext, result), kDbQdvFailed);
    EXPECT_EQ(std::memcmp(&rows, &copied, sizeof(rows)), 0);
}

}  // namespace
}  // namespace kav::test

// Area names, settings, version and id counters stored in a database.

#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_counters.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_settings.h"
#include "core/db/kav_db_version.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_area_catalogue.h"
#include "tests/database/db_fixture.h"
#include "tests/support/packed_field.h"

namespace kav::test {
namespace {

using DbStoreTest = DbTest;

TKavAreaNameRow NameRow(const char* name, const char* subcode, int32_t id = 0)
{
    TKavAreaNameRow row;
    row.areaname_auto = id;
    std::strncpy(row.areaname, name, sizeof(row.areaname) - 1);
    std::strncpy(row.subcode, subcode, sizeof(row.subcode) - 1);
    return row;
}

QList<QPair<QString, QString>> AllNames()
{
    QList<QPair<QString, QString>> names;
    TKavAreaNameRow work;
    QString msg;
    (void)ReadAreaNames(
        work,
        [&] {
            names << qMakePair(QString::fromLatin1(work.areaname), QString::fromLatin1(work.subcode));
            return true;
        },
        msg);
    return names;
}

TEST_F(DbStoreTest, AreaNameResults)
{
    CreateDb();
    struct Case {
        const char* name;
        const char* subcode;
        int mode;
        int32_t id;
        int expected;
        const char* expectedMessage;
    };
    const Case cases[] = {
        {"Sales", "S1", 1, 0, kDbOk, ""},
        {"SALES", "", 1, 0, kDbAlreadyRegistered, "エリア名称「SALES」は既に登録されています。"},
        {"Legal", "s1", 1, 0, kDbSubcodeInUse, "サブコード「s1」は他のエリアで既に使用されています。"},
        {"Legal", "", 1, 0, kDbOk, ""},
        {"Audit", "", 1, 0, kDbOk, ""},  // empty subcodes never clash
        {"", "", 3, 99, kDbNoData, ""},
        {"", "", 3, 1, kDbAreaNameInUse, ""},  // used by a history row
        {"", "", 3, 2, kDbOk, ""},
        {"", "", 2, 3, kDbOk, ""},  // an unknown mode changes nothing
    };
    Sql(QStringLiteral("INSERT INTO std_tbl_log(std_issue_status,std_auto,areaname_auto) VALUES(10,1,1)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.subcode + "/" + std::to_string(c.mode));
        QString msg;
        EXPECT_EQ(UpdateAreaNameTable(NameRow(c.name, c.subcode, c.id), c.mode, msg), c.expected);
        EXPECT_EQ(msg, QString::fromUtf8(c.expectedMessage));
    }
    EXPECT_EQ(AllNames(), (QList<QPair<QString, QString>>{{"Audit", ""}, {"Sales", "S1"}}));
}

TEST_F(DbStoreTest, ReadingNamesStopsWhenTheCallbackSaysSoAndReportsAnEmptyCatalogue)
{
    CreateDb();
    TKavAreaNameRow work;
    EXPECT_EQ(ReadAreaNames(
                  work, [] { return true; }, message),
              kDbNoData);
    EXPECT_EQ(message, QStringLiteral("エリア名称の編集に失敗しました。"));
    for (const char* name : {"b", "a", "c"}) ASSERT_EQ(UpdateAreaNameTable(NameRow(name, ""), 1, message), kDbOk);
    QStringList seen;
    EXPECT_EQ(ReadAreaNames(
                  work,
                  [&] {
                      seen << QString::fromLatin1(work.areaname);
                      return seen.size() < 2;
                  },
                  message),
              kDbOk);
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_EQ(work.areaname_auto, 1);
}

// Each line of a batch is whole or absent, the area names it added included:
// nothing is committed in the middle of a line, and the catalogue in memory
// forgets the names of a line that is rolled back.
TEST_F(DbStoreTest, ALineThatFailsAfterAddingAnAreaNameLeavesNothing)
{
    CreateDb();
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    ASSERT_EQ(UpdateAreaNameTable(NameRow("Kept", ""), 1, message), kDbOk);
    ASSERT_TRUE(LoadAreaNameList(message));
    ASSERT_EQ(EndBatchItem(true, message), kDbOk);

    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    ASSERT_TRUE(
        BatchDb().Exec(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) "
                                      "VALUES(0,1,'line2')")));
    ASSERT_EQ(UpdateAreaNameTable(NameRow("Fresh", "S9"), 1, message), kDbOk);
    EXPECT_TRUE(InBatchItem());
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM areaname_tbl")), 0);  // nothing committed yet
    ASSERT_TRUE(LoadAreaNameList(message));                                     // read through the batch
    int32_t id = 0;
    QString subcode;
    int index = 0;
    FindAreaName(QStringLiteral("fresh"), id, subcode, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(subcode, QStringLiteral("S9"));
    ASSERT_EQ(EndBatchItem(false, message), kDbOk);  // the line fails after all

    FindAreaName(QStringLiteral("Fresh"), id, subcode, index);
    EXPECT_EQ(index, 0);
    FindAreaName(QStringLiteral("KEPT"), id, subcode, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(gAreaNameList.Count(), 1);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(AllNames(), (QList<QPair<QString, QString>>{{"Kept", ""}}));
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0);
    gAreaNameList.Clear();
}

QByteArray Block(int size, char fill)
{
    QByteArray b(size, fill);
    return b;
}

void StoreSettingsBlob(const QByteArray& blob, const char* list)
{
    auto db = std::make_unique<SqliteDb>();
    ASSERT_TRUE(db->Open(gDBPath));
    ASSERT_TRUE(db->Exec(QStringLiteral("DELETE FROM settings_tbl")));
    ASSERT_TRUE(db->Exec(QStringLiteral("INSERT INTO settings_tbl VALUES(:l,:b)"),
                         SqlParams().Text(":l", QLatin1String(list)).Blob(":b", blob)));
}

TEST_F(DbStoreTest, SettingsBlocksOfOtherLengths)
{
    CreateDb();
    // The converter's 2818-byte block: its first 2561 bytes count.
    QByteArray longBlock = Block(2818, '\x01');
    StoreSettingsBlob(longBlock, "101");
    ASSERT_EQ(ReadSettings(message), kDbOk);
    EXPECT_EQ(BlockBytes(gSettings.stored), Block(2561, '\x01'));
    // "101" sets three flags; the flags past a short text are clear.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gSettings.listColumns), 15),
              QByteArray("\x01\x00\x01", 3) + QByteArray(12, '\0'));

    // A short block: the rest of the record is zero, the defaults do not show through.
    StoreSettingsBlob(Block(100, '\x02'), "");
    ASSERT_EQ(ReadSettings(message), kDbOk);
    EXPECT_EQ(BlockBytes(gSettings.stored), Block(100, '\x02') + QByteArray(2461, '\0'));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gSettings.listColumns), 15), QByteArray(15, '\0'));

    // Not a blob: refused.
    Sql(QStringLiteral("UPDATE settings_tbl SET settings_datas='text'"));
    EXPECT_EQ(ReadSettings(message), kDbFailed);
    EXPECT_EQ(message, QStringLiteral("初期設定の取得に失敗しました。"));
}

TEST_F(DbStoreTest, SettingsDerivedStateAndTheConvertersBlock)
{
    gExcludeExtRegList = {QStringLiteral("x")};
    ASSERT_EQ(CreateNewDB(result, TestVersion(), message, 2818), kDbOk);
    {
        auto db = Inspect();
        SqlStatementRef row = db->Query(QStringLiteral("SELECT settings_datas FROM settings_tbl"));
        ASSERT_EQ(row->Next(), SqliteStatement::Step::Row);
        EXPECT_EQ(row->Bytes(0).size(), 2818);
        EXPECT_EQ(row->Bytes(0).mid(2561), QByteArray(257, '\0'));
    }

    std::strcpy(gSettings.stored.remoteCopyFolder, "/copy");
    std::strcpy(gSettings.stored.fixedGroupNames, "g1");
    std::strcpy(gSettings.stored.excludedExtNames, "b,a");
    ASSERT_EQ(WriteSettings(2, message), kDbOk);
    gRemoteCopyDated = gFixedGroupSet = false;
    ASSERT_EQ(ReadSettings(message), kDbOk);
    EXPECT_TRUE(gRemoteCopyDated);
    EXPECT_TRUE(gFixedGroupSet);
    EXPECT_EQ(gExcludeExtList, (QStringList{"a", "b"}));
}

TEST_F(DbStoreTest, DatabaseWithoutSettingsRow)
{
    CreateDb();
    Sql(QStringLiteral("DELETE FROM settings_tbl"));
    gExcludeExtRegList = {QStringLiteral("reg")};
    ASSERT_EQ(ReadSettings(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM settings_tbl")), 0);  // reading writes nothing
    EXPECT_EQ(test::ByValue(gSettings.stored.winPassAuto), 1);
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteStartDate), 20010101);
    EXPECT_EQ(test::ByValue(gSettings.stored.issueTogether[4]), 1);
    EXPECT_STREQ(gSettings.stored.excludedExtNames, "reg");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gSettings.listColumns), 15),
              QByteArray("\1\1\1\0\0\0\0\0\0\0\0\0\0\1\1", 15));

    // A later write is kept rather than lost on an empty table.
    gSettings.stored.remoteDays = 30;
    gSettings.listColumns[5] = 1;
    ASSERT_EQ(WriteSettings(2, message), kDbOk);
    gSettings.stored.remoteDays = 0;
    ASSERT_EQ(ReadSettings(message), kDbOk);
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteDays), 30);
    EXPECT_EQ(gSettings.listColumns[5], 1);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM settings_tbl")), 1);
}

TEST_F(DbStoreTest, ExcludedNamesAreCutAtANameBoundary)
{
    QStringList names;
    for (int i = 0; i < 60; ++i) names << QStringLiteral("除外%1").arg(i, 2, 10, QLatin1Char('0'));  // 6 bytes each
    char field[257];
    std::memset(field, 'x', sizeof(field));
    const QStringList stored = NamesToCommaField(names, field);
    EXPECT_EQ(stored.size(), 36);  // 36 names and 35 commas: 251 bytes
    EXPECT_EQ(std::strlen(field), 251u);
    EXPECT_EQ(QByteArray(field + 251, 6), QByteArray(6, '\0'));

    gExcludeExtRegList = names;
    gSettings.stored.winPassNoUpdate = 0;
    CreateDb();
    EXPECT_EQ(test::ByValue(gSettings.stored.winPassNoUpdate), 0);
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteCheckMode), 0);  // the field behind is untouched
    EXPECT_EQ(gExcludeExtList.size(), 36);
}

TEST_F(DbStoreTest, VersionTableMissingOrEmpty)
{
    CreateDb();
    Sql(QStringLiteral("DELETE FROM version_tbl"));
    TKavVersionRow version = TestVersion();
    ASSERT_EQ(ReadVersion(version, message), kDbOk);
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM version_tbl WHERE major=0")), 1);
    Sql(QStringLiteral("DROP TABLE version_tbl"));
    version = TestVersion();
    ASSERT_EQ(ReadVersion(version, message), kDbOk);
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM version_tbl")), 1);
}

TEST_F(DbStoreTest, CountersAreSeededFromTheIdsPresentNeverRestarted)
{
    CreateDb();
    Sql(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,12,'a')"));
    Sql(QStringLiteral("INSERT INTO user_tbl_log(issue_status,user_auto,kav_username) VALUES(10,15,'b')"));
    Sql(QStringLiteral("INSERT INTO std_tbl(std_issue_status,std_auto) VALUES(0,4)"));
    Sql(QStringLiteral("INSERT INTO ext_tbl_log(ext_issue_status,ext_auto) VALUES(10,9)"));
    const std::array<int32_t, 5> expected = {15, 4, 0, 0, 9};
    for (const char* change : {"DELETE FROM autono_tbl", "DROP TABLE autono_tbl",
                               "UPDATE autono_tbl SET user_auto=3,std_auto=2,ext_auto=1"}) {
        SCOPED_TRACE(change);
        Sql(QLatin1String(change));
        gAutoNumbers = {};
        ASSERT_EQ(ReadAutoNumbers(message), kDbOk) << message.toStdString();
        EXPECT_EQ(gAutoNumbers, expected);
        EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM autono_tbl")), 1);
    }
    // A counter ahead of the ids is kept.
    Sql(QStringLiteral("UPDATE autono_tbl SET logon_auto=40"));
    ASSERT_EQ(ReadAutoNumbers(message), kDbOk);
    EXPECT_EQ(gAutoNumbers[2], 40);
}

TEST_F(DbStoreTest, CountersAreWrittenBackOnTheBatchConnectionOnly)
{
    CreateDb();
    gAutoNumbers = {1, 2, 3, 4, 5};
    EXPECT_EQ(WriteAutoNumberRow(2, message), kDbFailed);
    EXPECT_EQ(message, QStringLiteral("エリア情報の更新に失敗しました。"));
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    gAutoNumbers = {1, 2, 3, 4, 5};  // the batch began with those stored
    ASSERT_EQ(WriteAutoNumberRow(2, message), kDbOk);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    gAutoNumbers = {};
    ASSERT_EQ(ReadAutoNumbers(message), kDbOk);
    EXPECT_EQ(gAutoNumbers, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
}

TEST_F(DbStoreTest, EachBatchReadsTheCountersAgainInsideItsTransaction)
{
    CreateDb();
    TKavVersionRow version;
    ASSERT_EQ(OpenDB(result, version, message), kDbOk) << message.toStdString();
    struct Case {
        const char* what;
        const char* otherProgram;  // committed between the opening and the batch
        std::array<int32_t, 5> expected;
    };
    const Case cases[] = {
        {"another program moved the counters", "UPDATE autono_tbl SET user_auto=7,std_auto=9", {7, 9, 0, 0, 0}},
        {"an older program left them behind its rows",
         "INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,12,'x')", {12, 9, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sql(QLatin1String(c.otherProgram));
        ASSERT_EQ(BeginDBBatch(message), kDbOk) << message.toStdString();
        EXPECT_EQ(gAutoNumbers, c.expected);
        ASSERT_EQ(EndDBBatch(message), kDbOk);
    }
    // A batch whose transaction was rolled back as a whole takes no more
    // lines; the next batch reads the counters again.
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    RollbackBatchWrite();
    Sql(QStringLiteral("UPDATE autono_tbl SET logon_auto=30"));
    EXPECT_EQ(BeginBatchItem(message), kDbFailed);
    EXPECT_FALSE(BatchDb().InTransaction());
    EXPECT_EQ(EndDBBatch(message), kDbFailed);
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    EXPECT_EQ(gAutoNumbers, (std::array<int32_t, 5>{12, 9, 30, 0, 0}));
    ASSERT_EQ(EndDBBatch(message), kDbOk);
}

}  // namespace
}  // namespace kav::test

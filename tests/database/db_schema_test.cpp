// The file a creation leaves: its exact schema, settings and first rows; a
// failed creation leaves nothing; the index check repairs a file's indexes.

#include "core/db/kav_db_file.h"
#include "core/db/kav_db_schema.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "devices/kav_sim_control.h"
#include "tests/database/db_fixture.h"

#include <sys/resource.h>
#include <QDir>
#include <csignal>

namespace kav::test {
namespace {

// The CREATE texts as the file format fixes them, written out independently of the code.
const char* const kUserCols =
    "(issue_status INTEGER,user_auto INTEGER,kav_username VARCHAR(16) COLLATE NOCASE,serialno VARCHAR(16) COLLATE "
    "NOCASE,data_status INTEGER,key_status INTEGER,data_date VARCHAR(16) COLLATE NOCASE DEFAULT (datetime("
    "CURRENT_TIMESTAMP, 'LocalTime')),key_date VARCHAR(16) COLLATE NOCASE DEFAULT (datetime(CURRENT_TIMESTAMP, "
    "'LocalTime')),user_data BLOB,std1_auto INTEGER,std1_update INTEGER,std1_status INTEGER,std2_auto INTEGER,"
    "std2_update INTEGER,std2_status INTEGER,std3_auto INTEGER,std3_update INTEGER,std3_status INTEGER,std4_auto "
    "INTEGER,std4_update INTEGER,std4_status INTEGER,logon_auto INTEGER,logon_update INTEGER,logon_status INTEGER,"
    "uarea_auto INTEGER,uarea_update INTEGER,uarea_status INTEGER,ext1_auto INTEGER,ext1_update INTEGER,ext1_status "
    "INTEGER,ext2_auto INTEGER,ext2_update INTEGER,ext2_status INTEGER,ext3_auto INTEGER,ext3_update INTEGER,"
    "ext3_status INTEGER)";
const char* const kStdCols =
    "(std_issue_status INTEGER,std_auto  INTEGER,qdv_no INTEGER,area_no INTEGER,areaname_auto INTEGER,operator_id "
    "VARCHAR(8) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,std_data BLOB)";
const char* const kLogonCols =
    "(logon_issue_status INTEGER,logon_auto  INTEGER,qdv_no INTEGER,username VARCHAR(20) COLLATE NOCASE,fullname "
    "VARCHAR(48) COLLATE NOCASE,comment VARCHAR(48) COLLATE NOCASE,domain VARCHAR(15) COLLATE NOCASE,groupname "
    "VARCHAR(32) COLLATE NOCASE,groupfunc VARCHAR(12) COLLATE NOCASE,function INTEGER,extcode VARCHAR(4) COLLATE "
    "NOCASE,alias VARCHAR(16) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,logon_data BLOB)";
const char* const kUAreaCols =
    "(uarea_issue_status INTEGER,uarea_auto  INTEGER,qdv_no INTEGER,invalid_date INTEGER,s_pin INTEGER,h_pin "
    "INTEGER,uarea_data BLOB)";
const char* const kExtCols =
    "(ext_issue_status INTEGER,ext_auto  INTEGER,qdv_no INTEGER,filename VARCHAR(255) COLLATE NOCASE,areaname "
    "VARCHAR(16) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,ext_data BLOB)";

// sqlite_master keeps the text without its final semicolon.
QMap<QString, QString> ExpectedTables()
{
    QMap<QString, QString> t;
    auto add = [&](const char* name, const QString& cols) {
        t[QLatin1String(name)] = QStringLiteral("CREATE TABLE ") + QLatin1String(name) + cols;
    };
    add("areaname_tbl", QStringLiteral("(areaname_auto INTEGER PRIMARY KEY AUTOINCREMENT,areaname VARCHAR(16) "
                                       "COLLATE NOCASE,subcode VARCHAR(8) COLLATE NOCASE)"));
    add("settings_tbl", QStringLiteral("(list_showcolumns VARCHAR(16),settings_datas BLOB)"));
    for (const char* name : {"user_tbl", "user_tbl_log"}) add(name, QLatin1String(kUserCols));
    for (const char* name : {"std_tbl", "std_tbl_log"}) add(name, QLatin1String(kStdCols));
    for (const char* name : {"logon_tbl", "logon_tbl_log"}) add(name, QLatin1String(kLogonCols));
    for (const char* name : {"uarea_tbl", "uarea_tbl_log"}) add(name, QLatin1String(kUAreaCols));
    for (const char* name : {"ext_tbl", "ext_tbl_log"}) add(name, QLatin1String(kExtCols));
    add("qdv_tbl", QStringLiteral("(qdv_key BLOB)"));
    add("version_tbl", QStringLiteral("(major INTEGER,minor INTEGER,release INTEGER,version_data BLOB)"));
    add("autono_tbl", QStringLiteral("(user_auto INTEGER,std_auto INTEGER,logon_auto INTEGER,uarea_auto INTEGER,"
                                     "ext_auto INTEGER)"));
    return t;
}

QMap<QString, QString> ExpectedIndexes()
{
    return {
        {"idx_usual_username_datadate",
         "CREATE INDEX idx_usual_username_datadate ON user_tbl(kav_username ASC,data_date DESC)"},
        {"idx_user_autono", "CREATE INDEX idx_user_autono ON user_tbl(user_auto)"},
        {"idx_std_autono", "CREATE INDEX idx_std_autono ON std_tbl(std_auto)"},
        {"idx_logon_autono", "CREATE INDEX idx_logon_autono ON logon_tbl(logon_auto)"},
        {"idx_uarea_autono", "CREATE INDEX idx_uarea_autono ON uarea_tbl(uarea_auto)"},
        {"idx_ext_autono", "CREATE INDEX idx_ext_autono ON ext_tbl(ext_auto)"},
    };
}

QMap<QString, QString> SchemaOf(SqliteDb& db, const char* type)
{
    QMap<QString, QString> found;
    SqlStatementRef q = db.Query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type=:type"),
                                 SqlParams().Text(":type", QLatin1String(type)));
    while (q && q->Next() == SqliteStatement::Step::Row) {
        found[q->Text(0)] = q->Text(1);
    }
    return found;
}

using DbSchemaTest = DbTest;

TEST_F(DbSchemaTest, NewFileCarriesTheExactSchemaAndItsFirstRows)
{
    CreateDb();
    auto db = Inspect();
    EXPECT_EQ(SchemaOf(*db, "table").value(QStringLiteral("sqlite_sequence")),
              QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)"));
    QMap<QString, QString> tables = SchemaOf(*db, "table");
    tables.remove(QStringLiteral("sqlite_sequence"));  // SQLite's own, for AUTOINCREMENT
    tables.remove(QStringLiteral("sqlite_stat1"));     // written by ANALYZE
    EXPECT_EQ(tables, ExpectedTables());
    EXPECT_EQ(tables.size(), 15);
    EXPECT_EQ(SchemaOf(*db, "index"), ExpectedIndexes());

    int64_t value = 0;
    ASSERT_TRUE(db->QueryInt(QStringLiteral("PRAGMA page_size;"), value));
    EXPECT_EQ(value, 8192);
    SqlStatementRef encoding = db->Query(QStringLiteral("PRAGMA encoding;"));
    ASSERT_EQ(encoding->Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(encoding->Text(0), QStringLiteral("UTF-8"));

    SqlStatementRef version = db->Query(QStringLiteral("SELECT major,minor,release,version_data FROM version_tbl"));
    ASSERT_EQ(version->Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(version->Int(0), 1);
    EXPECT_EQ(version->Int(1), 0);
    EXPECT_EQ(version->Int(2), 1);
    QByteArray expectedData(kVersionDataSize, '\0');
    expectedData[0] = '1';
    expectedData[2] = '4';
    expectedData[3] = '0';
    EXPECT_EQ(version->Bytes(3), expectedData);

    SqlStatementRef counters = db->Query(QStringLiteral("SELECT * FROM autono_tbl"));
    ASSERT_EQ(counters->Next(), SqliteStatement::Step::Row);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(counters->Int(i), 0);
    EXPECT_EQ(counters->Next(), SqliteStatement::Step::Done);

    SqlStatementRef key = db->Query(QStringLiteral("SELECT qdv_key FROM qdv_tbl"));
    ASSERT_EQ(key->Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(key->Bytes(0).size(), kQdvKeySize);
    EXPECT_EQ(key->Bytes(0).at(8), '\0');
}

TEST_F(DbSchemaTest, DefaultSettingsBlockByteByByte)
{
    gExcludeExtRegList = {QStringLiteral("拡張A"), QStringLiteral("EXT B")};
    gSettings.stored.winPassAuto = 0;     // the initial settings' choice stands
    gSettings.stored.reserved[5] = 0x5A;  // the reserved bytes keep the caller's values
    CreateDb();
    auto db = Inspect();
    SqlStatementRef row = db->Query(QStringLiteral("SELECT list_showcolumns,settings_datas FROM settings_tbl"));
    ASSERT_EQ(row->Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(row->Text(0), QStringLiteral("111000000000011"));
    const QByteArray blob = row->Bytes(1);
    ASSERT_EQ(blob.size(), 2561);

    QByteArray expected(2561, '\0');
    auto putInt = [&](int offset, int32_t v) { std::memcpy(expected.data() + offset, &v, 4); };
    const int32_t together[9] = {1, 0, 0, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 9; ++i) putInt(i * 4, together[i]);
    putInt(36, 1);   // forced owner-password change
    putInt(40, 1);   // at the next logon
    putInt(44, 0);   // show the forced-change dialog
    putInt(180, 1);  // subcode with each name
    putInt(441, 0);  // Windows passwords automatic: as chosen
    putInt(445, 0);
    const QByteArray names = QByteArray(
        "\x8a\x67\x92\xa3"
        "A,\"EXT B\"");  // 拡張A in code page 932
    expected.replace(449, names.size(), names);
    putInt(706, 0);
    putInt(1117, 20010101);
    putInt(1121, 7);
    putInt(1789, 0);
    expected[1793 + 5] = 0x5A;
    EXPECT_EQ(blob.toHex(), expected.toHex());
    EXPECT_EQ(gExcludeExtList, (QStringList{QStringLiteral("EXT B"), QStringLiteral("拡張A")}));
}

TEST_F(DbSchemaTest, ExistingFileIsNeverReplaced)
{
    ASSERT_TRUE(WriteAll(dbPath, "not a database"));
    EXPECT_EQ(CreateNewDB(result, TestVersion(), message), kDbFailed);
    EXPECT_EQ(ReadAll(dbPath), QByteArray("not a database"));
    EXPECT_EQ(QDir(world.Path()).entryList(QDir::Files).size(), 1);
}

// A creation that fails at any step (here: the disk refuses to grow the file
// past a limit) leaves neither the database nor a temporary file behind.
TEST_F(DbSchemaTest, FailedCreationLeavesNothingBehind)
{
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    int failures = 0;
    for (rlim_t limit : {rlim_t(4096), rlim_t(20000), rlim_t(60000), rlim_t(100000), rlim_t(120000), rlim_t(140000)}) {
        SCOPED_TRACE(limit);
        rlimit small = saved;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        QString msg;
        const int rc = CreateNewDB(result, TestVersion(), msg);
        setrlimit(RLIMIT_FSIZE, &saved);
        if (rc == kDbOk) {
            QFile::remove(dbPath);
            continue;
        }
        ++failures;
        EXPECT_EQ(rc, kDbFailed);
        EXPECT_FALSE(msg.isEmpty());
        EXPECT_EQ(QDir(world.Path()).entryList(QDir::Files), QStringList()) << msg.toStdString();
    }
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_GE(failures, 3);
}

TEST_F(DbSchemaTest, QdvFailureCreatesNothing)
{
    ASSERT_EQ(KavSimInject("KavQdvNewDataKeyCreate", 1, "0009"), KAV_SIM_OK);
    EXPECT_EQ(CreateNewDB(result, TestVersion(), message), kDbQdvFailed);
    EXPECT_TRUE(result.Failed());
    EXPECT_FALSE(QFile::exists(dbPath));
}

TEST_F(DbSchemaTest, IndexCheckDropsForeignIndexesAndRestoresMissingOnes)
{
    CreateDb();
    Sql(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,1,'a')"));
    Sql(QStringLiteral("DROP INDEX idx_std_autono"));
    Sql(QStringLiteral("DROP INDEX idx_user_autono"));
    Sql(QStringLiteral("CREATE INDEX IDX_USER_AUTONO ON user_tbl(user_auto)"));  // differs only in case
    Sql(QStringLiteral("CREATE INDEX \"odd name\" ON ext_tbl(areaname)"));
    Sql(QStringLiteral("DELETE FROM sqlite_stat1"));
    ASSERT_EQ(CheckIndexes(message), kDbOk) << message.toStdString();
    auto db = Inspect();
    EXPECT_EQ(SchemaOf(*db, "index"), ExpectedIndexes());
    EXPECT_GT(SqlInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1")), 0);  // ANALYZE ran
}

TEST_F(DbSchemaTest, IndexCheckLeavesACompleteFileAlone)
{
    CreateDb();
    Sql(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,1,'a')"));
    Sql(QStringLiteral("DELETE FROM sqlite_stat1"));
    ASSERT_EQ(CheckIndexes(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1")), 0);  // no ANALYZE
    auto db = Inspect();
    EXPECT_EQ(SchemaOf(*db, "index"), ExpectedIndexes());
}

TEST_F(DbSchemaTest, NamesAndSerialsCompareWithoutLatinCase)
{
    CreateDb();
    Sql(
        QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username,serialno) "
                       "VALUES(0,1,'Yamada','00AB')"));
    Sql(QStringLiteral("INSERT INTO settings_tbl(list_showcolumns) VALUES('ABC')"));
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username='YAMADA' AND serialno='00ab'")),
              1);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM settings_tbl WHERE list_showcolumns='abc'")), 0);
}

}  // namespace
}  // namespace kav::test

// Batch mode with a savepoint per line (or, for a line that only inserts,
// its rows noted), and the maintenance routine.

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "tests/database/db_fixture.h"

namespace kav::test {
namespace {

using DbBatchTest = DbTest;

bool InsertUser(const char* name)
{
    return BatchDb().Exec(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,1,:n)"),
                          SqlParams().Text(":n", QLatin1String(name)));
}

TEST_F(DbBatchTest, AFailingLineRollsBackOnlyItself)
{
    CreateDb();
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    EXPECT_TRUE(gBatchMode);
    for (const char* name : {"one", "two", "three"}) {
        ASSERT_EQ(BeginBatchItem(message), kDbOk);
        ASSERT_TRUE(InsertUser(name));
        const bool keep = std::strcmp(name, "two") != 0;
        if (!keep) {
            RollbackBatchWrite();  // what a writer does when its statement fails
        }
        ASSERT_EQ(EndBatchItem(keep, message), kDbOk);
    }
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_FALSE(gBatchMode);
    EXPECT_FALSE(gBatchDB.IsOpen());
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 2);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username='two'")), 0);
}

// A line that only inserts is taken back by deleting its rows; one that
// changed more than that cannot be, and takes the whole batch with it, so
// nothing half-done stays. The memory of each goes with its rows.
TEST_F(DbBatchTest, AnInsertsOnlyLineIsTakenBackRowByRowAndOneThatChangedMoreTakesTheBatch)
{
    CreateDb();
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    QStringList undone;
    const auto line = [&](const QStringList& names, bool keep, const QString& alsoRun = {}, int ends = kDbOk) {
        ASSERT_EQ(BeginBatchItem(message, BatchItemKind::InsertsOnly), kDbOk);
        EXPECT_TRUE(InBatchItem());
        for (const QString& name : names) {
            ASSERT_TRUE(InsertUser(name.toLatin1().constData()));
            AtBatchRollback([&undone, name] { undone << name; });
        }
        if (!alsoRun.isEmpty()) {
            ASSERT_TRUE(BatchDb().Exec(alsoRun));
        }
        EXPECT_EQ(EndBatchItem(keep, message), ends);
    };
    line({"one"}, true);
    line({"two", "two-b"}, false);
    EXPECT_EQ(undone, QStringList({"two-b", "two"}));
    EXPECT_TRUE(BatchDb().InTransaction());
    int64_t rows = 0;
    ASSERT_TRUE(BatchDb().QueryInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl"), rows));
    EXPECT_EQ(rows, 1);

    undone.clear();
    // Not taken back alone: that is reported.
    line({"three"}, false, QStringLiteral("UPDATE user_tbl SET key_status=5 WHERE kav_username='one'"), kDbFailed);
    EXPECT_EQ(undone, QStringList({"three", "one"}));
    EXPECT_FALSE(BatchDb().InTransaction()) << "the batch transaction went";
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0);
}

TEST_F(DbBatchTest, NothingIsVisibleToOthersBeforeTheBatchEnds)
{
    CreateDb();
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_TRUE(InsertUser("pending"));
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 1);
}

TEST_F(DbBatchTest, AfterTheTransactionWasRolledBackOnlyLaterLinesAreCommitted)
{
    CreateDb();
    for (const bool lineAfter : {false, true}) {
        SCOPED_TRACE(lineAfter);
        ASSERT_EQ(BeginDBBatch(message), kDbOk);
        ASSERT_TRUE(InsertUser("lost"));
        RollbackBatchWrite();  // no line open: the whole batch transaction goes
        EXPECT_FALSE(BatchDb().InTransaction());
        if (lineAfter) {
            // Never autocommit: the line gets a new transaction of the batch.
            ASSERT_EQ(BeginBatchItem(message), kDbOk);
            EXPECT_TRUE(InBatchItem());
            EXPECT_TRUE(BatchDb().InTransaction());
            ASSERT_TRUE(InsertUser("next"));
            ASSERT_EQ(EndBatchItem(true, message), kDbOk);
            EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0);
        }
        ASSERT_EQ(EndDBBatch(message), kDbOk);
        EXPECT_FALSE(gBatchMode);
        EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username='lost'")), 0);
        EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), lineAfter ? 1 : 0);
    }
}

TEST_F(DbBatchTest, SetUpFailureReturnsNineAndHoldsNothingOpen)
{
    struct Case {
        const char* what;
        QByteArray content;  // empty: no file at all
    };
    const Case cases[] = {{"missing file", {}}, {"not a database", QByteArray(20000, 'x')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbPath);
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(WriteAll(dbPath, c.content));
        }
        QString msg;
        EXPECT_EQ(BeginDBBatch(msg), kDbFailed);
        EXPECT_FALSE(msg.isEmpty());
        EXPECT_FALSE(gBatchMode);
        EXPECT_FALSE(gBatchDB.IsOpen());
        EXPECT_EQ(QFile::exists(dbPath), !c.content.isEmpty());
    }
}

TEST_F(DbBatchTest, OptimizeRunsVacuumOnlyWhenThereAreFreePages)
{
    CreateDb();
    Sql(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) VALUES(0,1,'a')"));
    Sql(QStringLiteral("DELETE FROM sqlite_stat1"));
    ASSERT_EQ(OptimizeDB(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1")), 0);  // REINDEX only

    auto db = Inspect();
    ASSERT_TRUE(db->Begin());
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(db->Exec(QStringLiteral("INSERT INTO user_tbl_log(issue_status,user_auto,kav_username,user_data) "
                                            "VALUES(0,:i,'x',zeroblob(400))"),
                             SqlParams().Int(":i", i)));
    }
    ASSERT_TRUE(db->Commit());
    ASSERT_TRUE(db->Exec(QStringLiteral("DELETE FROM user_tbl_log")));
    db.reset();
    ASSERT_GT(SqlInt(QStringLiteral("PRAGMA freelist_count")), 0);
    ASSERT_EQ(OptimizeDB(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("PRAGMA freelist_count")), 0);
    EXPECT_GT(SqlInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1")), 0);  // ANALYZE after VACUUM
}

// Each routine waits out the busy time-out (kBusyTimeoutMs) for the lock that
// is never released, then gives up.
TEST_F(DbBatchTest, LockedDatabaseFailsAfterTheBusyWaitWithTheRoutinesMessage)
{
    CreateDb();
    auto holder = Inspect();
    ASSERT_TRUE(holder->Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_EQ(OptimizeDB(message), kDbFailed);
    EXPECT_EQ(message, QStringLiteral("データベースへのアクセスが失敗しました。"));
    QString batchMessage;
    EXPECT_EQ(BeginDBBatch(batchMessage), kDbFailed);
    EXPECT_FALSE(gBatchDB.IsOpen());
}

}  // namespace
}  // namespace kav::test

// Batch mode with a savepoint per line (or, for a line that only inserts,
// its rows noted), and the maintenance routine.

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "tests/database/db_fixture.h"
#include "tests/support/failing_storage.h"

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
    EXPECT_EQ(EndDBBatch(message), kDbFailed) << "the line kept before went with it";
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

// Once the whole batch transaction went, the lines kept before it went too:
// the batch takes no more lines and its end reports the loss, whether the
// layer rolled it back or the library did on its own.
TEST_F(DbBatchTest, ABatchWhoseTransactionWentTakesNoMoreLinesAndEndsAsAFailure)
{
    CreateDb();
    for (const bool byLibrary : {false, true}) {
        SCOPED_TRACE(byLibrary);
        ASSERT_EQ(BeginDBBatch(message), kDbOk);
        QStringList undone;
        ASSERT_EQ(BeginBatchItem(message), kDbOk);
        ASSERT_TRUE(InsertUser("kept"));
        AtBatchRollback([&undone] { undone << "kept"; });
        ASSERT_EQ(EndBatchItem(true, message), kDbOk);
        EXPECT_FALSE(BatchLost());
        if (byLibrary) {
            ASSERT_TRUE(BatchDb().Exec(QStringLiteral("ROLLBACK")));  // as the library does on a full disk
        } else {
            RollbackBatchWrite();  // no line open: the whole batch transaction goes
            EXPECT_EQ(undone, QStringList{"kept"});
        }
        EXPECT_TRUE(BatchLost());
        QString itemMessage;
        EXPECT_EQ(BeginBatchItem(itemMessage), kDbFailed);
        EXPECT_EQ(itemMessage, dbmsg::kBatchUpdate);
        EXPECT_FALSE(InBatchItem());
        EXPECT_FALSE(BatchDb().InTransaction()) << "never autocommit";
        EXPECT_EQ(undone, QStringList{"kept"}) << "the memory of the kept line follows its rows";
        QString endMessage;
        EXPECT_EQ(EndDBBatch(endMessage), kDbFailed);
        EXPECT_EQ(endMessage, dbmsg::kBatchUpdate);
        EXPECT_FALSE(gBatchMode);
        EXPECT_FALSE(gBatchDB.IsOpen());
        EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0);
    }
    // The next batch starts afresh.
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    EXPECT_FALSE(BatchLost());
    ASSERT_TRUE(InsertUser("next"));
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(SqlInt(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 1);
}

// The storage itself failing under a batch: every write or sync of a clean
// batch in turn fails with a full disk or an I/O error. Whatever the library
// rolled back, a batch that ends well stored every line it kept, and one
// that stored nothing says so.
TEST_F(DbBatchTest, AStorageFailureAtEachWriteNeverLosesALineTheBatchEndedWithSuccess)
{
    CreateDb();
    // Enough existing rows that the lines touch pages of their own.
    {
        auto db = Inspect();
        ASSERT_TRUE(db->Begin());
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(db->Exec(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username) "
                                                "VALUES(0,:i,:n)"),
                                 SqlParams().Int(":i", 10 + i).Text(":n", QStringLiteral("base%1").arg(i, 5, 10,
                                                                                                   QLatin1Char('0')))));
        }
        ASSERT_TRUE(db->Commit());
    }
    const QStringList lines{"base00100x", "base01500x", "base02900x"};
    const auto runBatch = [&](QStringList& kept) {
        QString msg;
        if (BeginDBBatch(msg) != kDbOk) {
            return kDbFailed;
        }
        for (const QString& name : lines) {
            if (BeginBatchItem(msg) != kDbOk) {
                break;
            }
            const bool stored = InsertUser(name.toLatin1().constData());
            if (!stored) {
                RollbackBatchWrite();
            }
            if (EndBatchItem(stored, msg) == kDbOk && stored) {
                kept << name;
            }
        }
        return EndDBBatch(msg);
    };
    const auto storedNames = [&] {
        QStringList names;
        auto db = Inspect();
        SqlStatementRef stmt = db->Query(
            QStringLiteral("SELECT kav_username FROM user_tbl WHERE kav_username LIKE '%x' ORDER BY kav_username"));
        EXPECT_TRUE(stmt);
        while (stmt && stmt->Next() == SqliteStatement::Step::Row) {
            names << stmt->Text(0);
        }
        return names;
    };
    FailingStorage storage;
    {
        QStringList kept;
        ASSERT_EQ(runBatch(kept), kDbOk);
        ASSERT_EQ(kept, lines);
    }
    const int writes = storage.Count();
    ASSERT_GT(writes, 3);
    Sql(QStringLiteral("DELETE FROM user_tbl WHERE kav_username LIKE '%x'"));
    for (const int code : {SQLITE_FULL, SQLITE_IOERR}) {
        for (int n = 1; n <= writes; ++n) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", write " << n << " of " << writes);
            storage.FailAt(n, code);
            QStringList kept;
            const int rc = runBatch(kept);
            storage.Disarm();
            EXPECT_FALSE(gBatchMode);
            EXPECT_EQ(storedNames(), rc == kDbOk ? kept : QStringList()) << "returned " << rc;
            {
                auto db = Inspect();
                SqlStatementRef check = db->Query(QStringLiteral("PRAGMA integrity_check"));
                ASSERT_TRUE(check && check->Next() == SqliteStatement::Step::Row);
                EXPECT_EQ(check->Text(0), QStringLiteral("ok"));
            }
            // After the fault clears, the same batch completes.
            kept.clear();
            ASSERT_EQ(runBatch(kept), kDbOk);
            EXPECT_EQ(storedNames(), lines);
            Sql(QStringLiteral("DELETE FROM user_tbl WHERE kav_username LIKE '%x'"));
        }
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

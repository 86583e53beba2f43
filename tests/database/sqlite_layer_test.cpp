// Our SQLite layer: parameters, rows, transactions and errors.

#include "core/db/kav_sql_text.h"
#include "core/db/kav_sqlite.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kav::test {
namespace {

class SqliteLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.Open(world.File("t.db"), SqliteDb::OpenMode::Create));
        ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE t(n INTEGER, s TEXT COLLATE NOCASE, b BLOB)")));
    }
    TempWorld world;
    SqliteDb db;
};

TEST_F(SqliteLayerTest, ValuesGoInBoundAndComeBackUnchanged)
{
    const QString tricky = QStringLiteral("O'Brien\"; DROP TABLE t; --日本");
    const QByteArray blob("\0\1\2\xff", 4);
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t VALUES(:n,:s,?)"),
                        SqlParams().Int(":n", int64_t(1) << 40).Text(":s", tricky).Blob(blob).Int(":unused", 5)));
    SqlStatementRef q = db.Query(QStringLiteral("SELECT n, s, b, NULL AS z FROM t"));
    ASSERT_EQ(q->Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(q->Int(QStringLiteral("N")), int64_t(1) << 40);
    EXPECT_EQ(q->Text(QStringLiteral("s")), tricky);
    EXPECT_EQ(q->Bytes(QStringLiteral("b")), blob);
    EXPECT_TRUE(q->IsBlob(2));
    EXPECT_TRUE(q->IsNull(3));
    EXPECT_EQ(q->ColumnIndex(QStringLiteral("nothing")), -1);
    EXPECT_EQ(q->Next(), SqliteStatement::Step::Done);
    EXPECT_EQ(db.LastInsertRowId(), 1);
}

TEST_F(SqliteLayerTest, ErrorsBecomeFalseWithTheLibrarysText)
{
    EXPECT_FALSE(db.Exec(QStringLiteral("SELECT * FROM missing")));
    EXPECT_TRUE(db.LastError().contains(QStringLiteral("no such table")));
    EXPECT_FALSE(db.Exec(QStringLiteral("DELETE FROM t; DROP TABLE t;")));  // one statement at a time
    int64_t v = 0;
    EXPECT_TRUE(db.Exec(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(db.QueryInt(QStringLiteral("SELECT n FROM t"), v));  // no row
    SqliteDb missing;
    EXPECT_FALSE(missing.Open(world.File("absent.db")));
    EXPECT_FALSE(QFile::exists(world.File("absent.db")));
    EXPECT_FALSE(missing.Open(QString(), SqliteDb::OpenMode::Create));  // no path: no private database either
}

TEST_F(SqliteLayerTest, TransactionsSavepointsAndClosingRollsBack)
{
    ASSERT_TRUE(db.Begin());
    EXPECT_TRUE(db.InTransaction());
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t(n) VALUES(1)")));
    ASSERT_TRUE(db.Savepoint("line"));
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t(n) VALUES(2)")));
    ASSERT_TRUE(db.RollbackToSavepoint("line"));
    EXPECT_TRUE(db.InTransaction());
    ASSERT_TRUE(db.Commit());
    int64_t count = 0;
    ASSERT_TRUE(db.QueryInt(QStringLiteral("SELECT COUNT(*) FROM t"), count));
    EXPECT_EQ(count, 1);

    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t(n) VALUES(3)")));
    EXPECT_TRUE(db.Close());
    ASSERT_TRUE(db.Open(world.File("t.db")));
    ASSERT_TRUE(db.QueryInt(QStringLiteral("SELECT COUNT(*) FROM t"), count));
    EXPECT_EQ(count, 1);
}

TEST_F(SqliteLayerTest, WildcardSearchFindsPercentAndUnderscoreLiterally)
{
    for (const char* s : {"50%off", "50xoff", "a_c", "abc", "A$b"}) {
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t(s) VALUES(:s)"), SqlParams().Text(":s", QLatin1String(s))));
    }
    struct Case {
        const char* search;
        QStringList found;
    };
    const Case cases[] = {
        {"50%*", {"50%off"}},  // "%" is a character here, "*" the wildcard
        {"a_?", {"a_c"}},      // "_" likewise
        {"a?c", {"a_c", "abc"}},
        {"*$*", {"A$b"}},
        {"50%off", {"50%off"}},         // no wildcard: compared with "="
        {"A*", {"a_c", "abc", "A$b"}},  // without regard to Latin case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        QString pattern = QLatin1String(c.search);
        bool escaped = false;
        const bool like = EscapeLikePattern(pattern, escaped);
        const QString sql = like ? QStringLiteral("SELECT s FROM t WHERE s LIKE :p") +
                                       (escaped ? QStringLiteral(" ESCAPE '$'") : QString()) + " ORDER BY rowid"
                                 : QStringLiteral("SELECT s FROM t WHERE s=:p ORDER BY rowid");
        SqlStatementRef q = db.Query(sql, SqlParams().Text(":p", pattern));
        ASSERT_TRUE(q);
        QStringList found;
        while (q->Next() == SqliteStatement::Step::Row) found << q->Text(0);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(SqliteLayerTest, ANestedUseOfTheSameQueryGetsAStatementOfItsOwn)
{
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t(n) VALUES(:n)"), SqlParams().Int(":n", n)));
    }
    const QString all = QStringLiteral("SELECT n FROM t ORDER BY n");
    int outer = 0;
    int inner = 0;
    SqlStatementRef q = db.Query(all);
    while (q->Next() == SqliteStatement::Step::Row && outer < 10) {
        ++outer;
        SqlStatementRef again = db.Query(all);
        while (again->Next() == SqliteStatement::Step::Row) {
            ++inner;
        }
    }
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(inner, 9);
    // Once both are gone the cached statement serves again from its start.
    int64_t first = 0;
    ASSERT_TRUE(db.QueryInt(all, first));
    EXPECT_EQ(first, 1);
}

TEST_F(SqliteLayerTest, AWriteWaitsForAnotherConnectionsLock)
{
    SqliteDb other;
    ASSERT_TRUE(other.Open(world.File("t.db")));
    ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ASSERT_TRUE(other.Exec(QStringLiteral("INSERT INTO t(n) VALUES(7)")));
    // The other connection commits after a second, from another thread.
    std::thread holder([&other] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        (void)other.Commit();
    });
    const bool written = db.Exec(QStringLiteral("INSERT INTO t(n) VALUES(8)"));
    holder.join();
    EXPECT_TRUE(written) << db.LastError().toStdString();
    int64_t count = 0;
    ASSERT_TRUE(db.QueryInt(QStringLiteral("SELECT count(*) FROM t"), count));
    EXPECT_EQ(count, 2);
}

TEST(SqlTextTest, QuotingAndPatterns)
{
    EXPECT_EQ(QuoteSqlText(QStringLiteral("O'Neil's")), QStringLiteral("O''Neil''s"));
    EXPECT_EQ(QuoteSqlText(QStringLiteral("plain")), QStringLiteral("plain"));
    struct Case {
        const char* in;
        bool like;
        const char* out;
        bool escaped;
    };
    const Case cases[] = {
        {"50%*", true, "50$%%", true}, {"a?c", true, "a_c", false},  {"50%", false, "50%", false},
        {"", false, "", false},        {"$_*", true, "$$$_%", true}, {"$*", true, "$%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QString text = QLatin1String(c.in);
        bool escaped = false;
        EXPECT_EQ(EscapeLikePattern(text, escaped), c.like);
        EXPECT_EQ(text, QLatin1String(c.out));
        EXPECT_EQ(escaped, c.escaped);
    }
    QString w = QStringLiteral("a*b?");
    EXPECT_TRUE(ConvertWildcards(w));
    EXPECT_EQ(w, QStringLiteral("a%b_"));
    QString none = QStringLiteral("ab");
    EXPECT_FALSE(ConvertWildcards(none));
}

}  // namespace
}  // namespace kav::test

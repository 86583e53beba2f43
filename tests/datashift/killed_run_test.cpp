// A run killed half-way, and the runs after it on the same target: they say
// what is in the way, and what the killed run left behind neither stops nor
// damages the next database.

#include "datashift/input_checks.h"
#include "tests/datashift/converter_db_fixture.h"
#include "tests/datashift/qstring_print.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kav::datashift {
namespace {

using namespace test_fixture;

// Dies, as a killed process does, when the run reaches the given line.
class KillingProgress : public ConversionProgress {
public:
    explicit KillingProgress(int line) : m_line(line) {}
    void Line() override
    {
        if (++m_lines == m_line)
            ::raise(SIGKILL);
    }

private:
    int m_line;
    int m_lines = 0;
};

class KilledRun : public ConverterDb {
protected:
    QString Users(const QString& name = "users.csv")
    {
        QStringList lines;
        for (int n = 0; n < 10; ++n) lines << FullLine("", QStringLiteral("user%1").arg(n));
        return Input(lines, name);
    }
    // A new database run in a child process that is killed at line 5, with
    // its batch open.
    void KillNewRun(const QString& input, const QString& db)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingProgress progress(5);
            (void)ExecuteConversion(InputPaths{input, true, db, QString()}, NewDbOptions{}, progress);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(QFile::exists(db));
        ASSERT_TRUE(QFile::exists(db + "-journal"));  // the batch it did not end
    }
    QString IntegrityCheck(const QString& db) { return Rows(db, "PRAGMA integrity_check;").join(u';'); }
};

TEST_F(KilledRun, TheNextRunOnTheSameTargetSaysTheFileExists)
{
    const QString db = world.File("new.kvdb");
    const QString input = Users();
    KillNewRun(input, db);

    const InputCheck check = CheckInputData(InputPaths{input, true, db, QString()});
    EXPECT_EQ(check.message, "指定されたDBファイルは既に存在します。");
    // Even when the file appeared after the checks.
    const ExecOutcome again = NewDb(input, db);
    EXPECT_FALSE(again.completed);
    EXPECT_EQ(again.error, "指定されたDBファイルは既に存在します。");

    // A merge into it finds the database as it was before the killed batch.
    const ExecOutcome merged = Merge(input, db);
    EXPECT_TRUE(merged.completed) << merged.error.toStdString();
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 10);
    EXPECT_EQ(IntegrityCheck(db), "ok");
}

TEST_F(KilledRun, LeftoversOfAKilledRunDoNotReachTheNextDatabase)
{
    const QString db = world.File("new.kvdb");
    const QString input = Users();
    KillNewRun(input, db);
    // The database is taken away by hand; its journal, and the temporary
    // files of a creation killed earlier, stay.
    ASSERT_TRUE(QFile::remove(db));
    const QString creating = db + ".0123456789abcdef.creating";
    ASSERT_TRUE(test::WriteAll(creating, "half a database"));
    ASSERT_TRUE(test::WriteAll(creating + "-journal", "its journal"));
    ASSERT_TRUE(test::WriteAll(world.File("other.kvdb.0123456789abcdef.creating"), "not ours"));

    const ExecOutcome outcome = NewDb(input, db);
    EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 10);
    EXPECT_EQ(IntegrityCheck(db), "ok");
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    EXPECT_FALSE(QFile::exists(creating));
    EXPECT_FALSE(QFile::exists(creating + "-journal"));
    EXPECT_TRUE(QFile::exists(world.File("other.kvdb.0123456789abcdef.creating")));
}

}  // namespace
}  // namespace kav::datashift

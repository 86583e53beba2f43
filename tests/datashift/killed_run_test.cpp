// A new database run killed half-way, or at work while another runs to the
// same name, and the runs after it: what the killed run left behind neither
// stops nor damages the next database, and no run replaces another's.

#include "datashift/input_checks.h"
#include "tests/datashift/converter_db_fixture.h"
#include "tests/datashift/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kav::datashift {
namespace {

using namespace test_fixture;

// Stops the process at the given line with the signal: SIGKILL dies as a
// killed process does, SIGSTOP waits until the test lets it go on.
class SignallingProgress : public ConversionProgress {
public:
    SignallingProgress(int line, int signal) : m_line(line), m_signal(signal) {}
    void Line() override
    {
        if (++m_lines == m_line)
            ::raise(m_signal);
    }

private:
    int m_line;
    int m_signal;
    int m_lines = 0;
};

// Ends and reaps a child that a failed check left stopped or running.
struct ChildReaper {
    pid_t pid;
    ~ChildReaper()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class KilledRun : public ConverterDb {
protected:
    QString Users(const QString& name = "users.csv", const QString& prefix = "user")
    {
        QStringList lines;
        for (int n = 0; n < 10; ++n) lines << FullLine("", QStringLiteral("%1%2").arg(prefix).arg(n));
        return Input(lines, name);
    }
    // A new database run in a child process that stops itself at line 5,
    // with its batch open. On going on, the child ends with 0 when the run
    // was refused because the target exists, else with 1.
    pid_t StartNewRun(const QString& input, const QString& db, int signal)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            SignallingProgress progress(5, signal);
            const ExecOutcome outcome =
                ExecuteConversion(InputPaths{input, true, db, QString()}, NewDbOptions{}, progress);
            ::_exit(!outcome.completed && outcome.error == "指定されたDBファイルは既に存在します。" ? 0 : 1);
        }
        return child;
    }
    void KillNewRun(const QString& input, const QString& db)
    {
        const pid_t child = StartNewRun(input, db, SIGKILL);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // What it left: its database under the temporary name, and the batch it did not end.
        ASSERT_EQ(Building(db).size(), 2) << Building(db).join(u' ').toStdString();
    }
    // The files of new databases of db's name that are not (yet) db.
    QStringList Building(const QString& db)
    {
        return QDir(world.Path()).entryList({QFileInfo(db).fileName() + ".*"}, QDir::Files | QDir::Hidden);
    }
    QString IntegrityCheck(const QString& db) { return Rows(db, "PRAGMA integrity_check;").join(u';'); }
};

TEST_F(KilledRun, AKilledNewRunLeavesNothingThatStopsTheSameRunAgain)
{
    const QString db = world.File("new.kvdb");
    const QString input = Users();
    KillNewRun(input, db);
    EXPECT_FALSE(QFile::exists(db));

    const InputCheck check = CheckInputData(InputPaths{input, true, db, QString()});
    EXPECT_EQ(check.message, "");
    const ExecOutcome again = NewDb(input, db);
    EXPECT_TRUE(again.completed) << again.error.toStdString();
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 10);
    EXPECT_EQ(IntegrityCheck(db), "ok");
    // The killed run's files are gone, and nothing of the run is left beside the database.
    EXPECT_EQ(Building(db), QStringList());
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    // A merge opens the database as its own.
    const ExecOutcome merged = Merge(Users("more.csv", "more"), db);
    EXPECT_TRUE(merged.completed) << merged.error.toStdString();
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 20);
}

// Two new runs to one name at once: the first to end takes the name, the
// other is refused at its end, and neither database is mixed into the other.
// A run still at work keeps its file while the other clears leftovers.
TEST_F(KilledRun, TwoNewRunsToOneNameAtOnceGiveTheNameToOneAndRefuseTheOther)
{
    const QString db = world.File("new.kvdb");
    const pid_t child = StartNewRun(Users("first.csv", "first"), db, SIGSTOP);
    ASSERT_GE(child, 0);
    ChildReaper reaper{child};
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(Building(db).size(), 2);
    const QStringList firstFiles = Building(db);

    const ExecOutcome second = NewDb(Users("second.csv", "second"), db);
    EXPECT_TRUE(second.completed) << second.error.toStdString();
    EXPECT_EQ(Building(db), firstFiles) << "the other run's files were touched";
    const QByteArray stored = test::ReadAll(db);

    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaper.pid = 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first run was not refused with the message that the file exists";
    EXPECT_EQ(test::ReadAll(db), stored) << "the database was replaced";
    EXPECT_EQ(Rows(db, "SELECT DISTINCT substr(kav_username,1,6) FROM user_tbl"), QStringList{"second"});
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 10);
    EXPECT_EQ(Building(db), QStringList());
}

TEST_F(KilledRun, LeftoversOfAKilledRunDoNotReachTheNextDatabase)
{
    const QString db = world.File("new.kvdb");
    const QString input = Users();
    KillNewRun(input, db);
    // The journal of a database of that name removed by hand, and the
    // temporary files of a creation killed earlier, stay too.
    ASSERT_TRUE(test::WriteAll(db + "-journal", "a journal"));
    const QString creating = db + ".0123456789abcdef.creating";
    ASSERT_TRUE(test::WriteAll(creating, "half a database"));
    ASSERT_TRUE(test::WriteAll(creating + "-journal", "its journal"));
    ASSERT_TRUE(test::WriteAll(world.File("other.kvdb.0123456789abcdef.creating"), "not ours"));

    const ExecOutcome outcome = NewDb(input, db);
    EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 10);
    EXPECT_EQ(IntegrityCheck(db), "ok");
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    EXPECT_EQ(Building(db), QStringList());
    EXPECT_TRUE(QFile::exists(world.File("other.kvdb.0123456789abcdef.creating")));
}

}  // namespace
}  // namespace kav::datashift

// Files that go with rows: staged under a temporary name and given their own
// name only by the commit of their rows.

#include "core/db/kav_staged_files.h"
#include "tests/database/db_fixture.h"

#include <QDir>

namespace kav::test {
namespace {

class StagedFilesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        CreateDb();
        folder = world.File(QStringLiteral("Remote Files"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString Final(const char* name) const { return QDir(folder).filePath(QLatin1String(name)); }
    void Stage(const char* name)
    {
        ASSERT_TRUE(StageFile(Final(name), QByteArray(name))) << name;
    }
    // The names in the folder, temporaries shown as "~".
    QStringList Names() const
    {
        QStringList names;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            names << (name.endsWith(QStringLiteral(".uncommitted")) ? QStringLiteral("~") : name);
        }
        return names;
    }
    void Line(const char* name, bool keep)
    {
        ASSERT_EQ(BeginBatchItem(message), kDbOk);
        Stage(name);
        ASSERT_EQ(EndBatchItem(keep, message), kDbOk);
    }

    QString folder;
};

TEST_F(StagedFilesTest, AFileGetsItsNameOnlyWhenItsLineIsCommitted)
{
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    Line("kept.dat", true);
    Line("rolled-back.dat", false);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("~")});  // nothing under a final name before the commit
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("kept.dat")});
    EXPECT_EQ(ReadAll(Final("kept.dat")), "kept.dat");
}

TEST_F(StagedFilesTest, ABatchRolledBackAsAWholeKeepsNoFile)
{
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    Line("one.dat", true);
    RollbackBatchWrite();  // a failing write outside any line
    EXPECT_EQ(EndDBBatch(message), kDbFailed);
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(StagedFilesTest, AFileStagedBeforeItsWriteGoesWithTheLineThatFollows)
{
    // The card step of a single command writes the file before its user's row.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        Stage("single.dat");
        ASSERT_EQ(BeginDBBatch(message), kDbOk);
        ASSERT_EQ(BeginBatchItem(message), kDbOk);
        ASSERT_EQ(EndBatchItem(keep, message), kDbOk);
        ASSERT_EQ(EndDBBatch(message), kDbOk);
        EXPECT_EQ(Names(), keep ? QStringList{QStringLiteral("single.dat")} : QStringList{});
    }
    // A command that stops before its write leaves nothing for a later one.
    Stage("stopped.dat");
    DiscardStagedFiles();
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    ASSERT_EQ(EndBatchItem(true, message), kDbOk);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("single.dat")});
    // Nor does one whose stop went unnoticed: the next command's file replaces it.
    Stage("unnoticed.dat");
    Stage("next.dat");
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    ASSERT_EQ(EndBatchItem(true, message), kDbOk);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("next.dat"), QStringLiteral("single.dat")}));
}

// Only the temporaries this program names are taken: beside the final names
// and one folder below (the dated folders), never through a link.
TEST_F(StagedFilesTest, LeftoversOfAKilledRunAreRemovedBesideAndOneFolderBelow)
{
    const QString dated = QDir(folder).filePath(QStringLiteral("20300101"));
    ASSERT_TRUE(QDir().mkpath(dated));
    const QString deeper = QDir(dated).filePath(QStringLiteral("deeper"));
    ASSERT_TRUE(QDir().mkpath(deeper));
    for (const QString& path : {Final("a.dat.0011223344556677.uncommitted"),
                                QDir(dated).filePath(QStringLiteral("b.dat.8899aabbccddeeff.uncommitted")),
                                QDir(deeper).filePath(QStringLiteral("c.dat.0011223344556677.uncommitted")),
                                Final("mine.uncommitted"), Final("done.dat")}) {
        ASSERT_TRUE(WriteAll(path, "x"));
    }
    // A link named like a leftover is not followed to the file it names.
    const QString outside = world.File(QStringLiteral("outside.uncommitted"));
    ASSERT_TRUE(WriteAll(outside, "x"));
    ASSERT_TRUE(QFile::link(outside, Final("link.dat.0011223344556677.uncommitted")));
    // A file staged by this run and not yet committed is not a leftover.
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    Stage("current.dat");
    EXPECT_EQ(RemoveStagedLeftovers(folder), 2);
    ASSERT_EQ(EndBatchItem(true, message), kDbOk);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("current.dat"), QStringLiteral("done.dat"),
                           QStringLiteral("link.dat.0011223344556677.uncommitted"),
                           QStringLiteral("mine.uncommitted")}));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QDir(dated).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(deeper).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace kav::test

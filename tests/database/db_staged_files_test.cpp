// Files that go with rows: staged under a temporary name and given their own
// name only by the commit of their rows.

#include "core/db/kav_staged_files.h"
#include "tests/database/db_fixture.h"
#include "tests/support/file_size_limit.h"

#include <QDateTime>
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

// A file that does not reach the disk whole is refused before its row is
// written, and nothing of it is left to be given a final name.
TEST_F(StagedFilesTest, AFullDiskRefusesTheFileBeforeItsRow)
{
    const QByteArray content(4000, 'c');
    for (const rlim_t limit : {rlim_t(0), rlim_t(2000), rlim_t(3999)}) {
        SCOPED_TRACE(limit);
        EXPECT_FALSE(WithFileSizeLimit(limit, [&] { return StageFile(Final("update.dat"), content); }));
        EXPECT_EQ(Names(), QStringList{});
    }
    ASSERT_TRUE(StageFile(Final("update.dat"), content));
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    ASSERT_EQ(BeginBatchItem(message), kDbOk);
    ASSERT_EQ(EndBatchItem(true, message), kDbOk);
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    EXPECT_EQ(ReadAll(Final("update.dat")), content);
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
    const StagedLeftovers settled = SettleStagedLeftovers(folder, [](const QString&) { return false; });
    EXPECT_EQ(settled.removed, 2);
    EXPECT_EQ(settled.finished, 0);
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

// A killed run's temporaries whose rows were committed get their final names;
// of several for one name the newest wins, and a final file newer than a
// temporary is not replaced by it.
TEST_F(StagedFilesTest, LeftoversWhoseRowsWereCommittedGetTheirNames)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    const auto put = [&](const char* name, const QByteArray& content, int ageSeconds) {
        QFile file(Final(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush());  // before the time is set: a later write would set it again
        ASSERT_TRUE(file.setFileTime(base.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    put("a.dat.0000000000000001.uncommitted", "a-old", 20);
    put("a.dat.0000000000000002.uncommitted", "a-new", 10);
    put("b.dat.0000000000000003.uncommitted", "b", 10);  // no committed row
    put("c.dat.0000000000000004.uncommitted", "c-temp", 20);
    put("c.dat", "c-final", 10);  // written after the temporary
    put("d.dat.0000000000000005.uncommitted", "d-temp", 10);
    put("d.dat", "d-final", 20);  // an earlier file of the same name
    const StagedLeftovers settled = SettleStagedLeftovers(
        folder, [](const QString& name) { return name != QStringLiteral("b.dat"); });
    EXPECT_EQ(settled.finished, 2);
    EXPECT_EQ(settled.removed, 3);
    EXPECT_TRUE(settled.kept.isEmpty());
    EXPECT_EQ(Names(), (QStringList{"a.dat", "c.dat", "d.dat"}));
    EXPECT_EQ(ReadAll(Final("a.dat")), "a-new");
    EXPECT_EQ(ReadAll(Final("c.dat")), "c-final");
    EXPECT_EQ(ReadAll(Final("d.dat")), "d-temp");

    // A rename that fails keeps the file of a committed row and names it.
    put("e.dat.0000000000000006.uncommitted", "e", 10);
    ASSERT_TRUE(QDir().mkpath(Final("e.dat")));
    const StagedLeftovers blocked = SettleStagedLeftovers(folder, [](const QString&) { return true; });
    EXPECT_EQ(blocked.kept, QStringList{Final("e.dat.0000000000000006.uncommitted")});
    EXPECT_EQ(blocked.finished + blocked.removed, 0);
    EXPECT_TRUE(QFile::exists(Final("e.dat.0000000000000006.uncommitted")));
}

// A file whose rows were committed but that cannot take its name at the
// commit stays under its temporary name and is reported, never removed.
TEST_F(StagedFilesTest, AFileThatCannotBeNamedAfterTheCommitIsKeptAndReported)
{
    ASSERT_EQ(BeginDBBatch(message), kDbOk);
    Line("blocked.dat", true);
    Line("fine.dat", true);
    ASSERT_TRUE(QDir().mkpath(Final("blocked.dat")));  // the name is taken meanwhile
    ASSERT_EQ(EndDBBatch(message), kDbOk);
    const QStringList unrenamed = TakeUnrenamedFiles();
    ASSERT_EQ(unrenamed.size(), 1);
    EXPECT_TRUE(QFileInfo(unrenamed[0]).fileName().startsWith(QStringLiteral("blocked.dat.")));
    EXPECT_EQ(ReadAll(unrenamed[0]), "blocked.dat");
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("~"), QStringLiteral("fine.dat")}));
    EXPECT_TRUE(TakeUnrenamedFiles().isEmpty()) << "taken once";
}

}  // namespace
}  // namespace kav::test

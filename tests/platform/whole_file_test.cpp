#include "platform/whole_file.h"

#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_size_limit.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_support.h"

namespace kav::platform {
namespace {

using kav::test::ReadAll;
using kav::test::WithFileSizeLimit;

// Lines of 100 bytes up to size: a small file is buffered whole before it
// goes out (a full disk shows only at the flush), a big one in several writes.
QByteArray NewContent(qsizetype size = 200 * 1024)
{
    QByteArray content;
    for (int line = 0; content.size() < size; ++line) {
        content += QByteArray::number(line).rightJustified(10, '0') + QByteArray(88, 'n') + "\r\n";
    }
    return content;
}

const QByteArray kFormer = "former content\r\n";

class WholeFileTest : public ::testing::Test {
protected:
    QStringList Entries() const { return QDir(world.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QString Target() const { return world.File("out.csv"); }

    kav::test::TempWorld world;
};

// How a file is written: at once, or piece by piece as the exports do.
enum class Way { AtOnce, Pieces };

bool WriteByWay(Way way, const QString& path, const QByteArray& content)
{
    if (way == Way::AtOnce) {
        return WriteWholeFile(path, content);
    }
    WholeFileWriter writer(path);
    if (!writer.Open()) {
        return false;
    }
    for (qsizetype at = 0; at < content.size(); at += 100) {
        writer.Write(content.mid(at, 100));
    }
    return writer.Commit();
}

// A full disk at the first write, in the middle or at the last byte leaves
// the former file whole (or none), and no temporary beside it.
TEST_F(WholeFileTest, AFailedWriteLeavesTheFormerFileWholeOrNone)
{
    for (const qsizetype size : {qsizetype(4000), qsizetype(200 * 1024)}) {
        const QByteArray content = NewContent(size);
        const struct {
            rlim_t limit;
            const char* where;
        } cases[] = {{0, "first write"}, {rlim_t(content.size() / 2 + 3), "middle"},
                     {rlim_t(content.size() - 1), "last byte"}};
        for (const Way way : {Way::AtOnce, Way::Pieces}) {
            for (const bool replacing : {true, false}) {
                for (const auto& c : cases) {
                    SCOPED_TRACE(testing::Message() << size << " bytes, " << c.where
                                                    << (replacing ? " replacing" : " new") << " way " << int(way));
                    QFile::remove(Target());
                    if (replacing) {
                        ASSERT_TRUE(kav::test::WriteAll(Target(), kFormer));
                    }
                    EXPECT_FALSE(WithFileSizeLimit(c.limit, [&] { return WriteByWay(way, Target(), content); }));
                    EXPECT_EQ(QFileInfo::exists(Target()), replacing);
                    if (replacing) {
                        EXPECT_EQ(ReadAll(Target()), kFormer);
                    }
                    EXPECT_EQ(Entries(), replacing ? QStringList{"out.csv"} : QStringList{});
                }
                // With the space back, the same write completes.
                ASSERT_TRUE(WithFileSizeLimit(RLIM_INFINITY, [&] { return WriteByWay(way, Target(), content); }));
                EXPECT_EQ(ReadAll(Target()), content);
                EXPECT_EQ(Entries(), QStringList{"out.csv"});
            }
        }
    }
}

TEST_F(WholeFileTest, AWriterLeftWithoutCommitChangesNothing)
{
    ASSERT_TRUE(kav::test::WriteAll(Target(), kFormer));
    {
        WholeFileWriter writer(Target());
        ASSERT_TRUE(writer.Open());
        EXPECT_TRUE(writer.Write("half"));
        EXPECT_TRUE(writer.Flush());
    }
    EXPECT_EQ(ReadAll(Target()), kFormer);
    EXPECT_EQ(Entries(), QStringList{"out.csv"});

    // A writer whose piece failed refuses the commit even when the rest fits.
    EXPECT_FALSE(WithFileSizeLimit(10, [&] {
        WholeFileWriter writer(Target());
        if (!writer.Open() || (writer.Write(QByteArray(100, 'x')) && writer.Flush())) {
            return true;
        }
        kav::test::LiftFileSizeLimit();
        writer.Write("rest");
        return writer.Commit();
    }));
    EXPECT_EQ(ReadAll(Target()), kFormer);
    EXPECT_EQ(Entries(), QStringList{"out.csv"});
}

TEST_F(WholeFileTest, PermissionsAndLinks)
{
    // A replaced file keeps who may read it; an owner-only one is so from the start.
    ASSERT_TRUE(kav::test::WriteAll(Target(), kFormer));
    ASSERT_EQ(::chmod(QFile::encodeName(Target()).constData(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(Target(), "new"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Target()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_TRUE(WriteWholeFile(Target(), "secret", FileAccess::OwnerOnly));
    ASSERT_EQ(::stat(QFile::encodeName(Target()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Writing to a link replaces the file it names; the link stays.
    const QString link = world.File("link.csv");
    ASSERT_TRUE(QFile::link(Target(), link));
    ASSERT_TRUE(WriteWholeFile(link, "through"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(Target()), "through");
}

TEST_F(WholeFileTest, NewFileAndRename)
{
    const QString staged = world.File("staged.tmp");
    // A full disk leaves nothing of the name.
    EXPECT_FALSE(WithFileSizeLimit(50, [&] { return WriteNewFile(staged, NewContent()); }));
    EXPECT_FALSE(QFileInfo::exists(staged));
    // A name that is taken is not written over.
    ASSERT_TRUE(kav::test::WriteAll(Target(), kFormer));
    QString error;
    EXPECT_FALSE(WriteNewFile(Target(), "new", FileAccess::Usual, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(Target()), kFormer);

    ASSERT_TRUE(WriteNewFile(staged, "staged"));
    // A folder in the way of the rename: refused, both stay.
    ASSERT_TRUE(QDir(world.Path()).mkpath("busy/inside"));
    EXPECT_FALSE(RenameDurably(staged, world.File("busy"), &error));
    EXPECT_EQ(ReadAll(staged), "staged");
    ASSERT_TRUE(RenameDurably(staged, Target()));
    EXPECT_EQ(ReadAll(Target()), "staged");
    EXPECT_FALSE(QFileInfo::exists(staged));
}

// A record cut short is taken back: the file keeps its former size, and the
// next record starts where a record belongs.
TEST_F(WholeFileTest, AnAppendCutShortIsTakenBack)
{
    const QString log = world.File("history.log");
    const QByteArray record(256, 'r');
    ASSERT_TRUE(AppendRecordToFile(log, record));
    for (const rlim_t limit : {rlim_t(256), rlim_t(256 + 1), rlim_t(256 + 128), rlim_t(511)}) {
        SCOPED_TRACE(limit);
        EXPECT_FALSE(WithFileSizeLimit(limit, [&] { return AppendRecordToFile(log, QByteArray(256, 'x')); }));
        EXPECT_EQ(QFileInfo(log).size(), 256);
    }
    // The same through a descriptor kept open, as the history log keeps it.
    EXPECT_FALSE(WithFileSizeLimit(300, [&] {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        const bool appended = AppendRecord(fd, QByteArray(256, 'x'));
        ::close(fd);
        return appended;
    }));
    ASSERT_TRUE(AppendRecordToFile(log, record));
    EXPECT_EQ(ReadAll(log), record + record);
}

// The registry is rewritten whole on every change: a full disk fails the
// change and keeps every value written before.
TEST_F(WholeFileTest, TheRegistrySurvivesAFullDisk)
{
    const QString keyPath = QStringLiteral("\\SOFTWARE\\Tavrenne\\Kav Keydesk\\Options");
    const auto writeValue = [&](const QString& value) {
        Registry registry;
        RegistryKey key;
        return registry.CreateKey(keyPath, kKeyWrite, &key).Ok() && key.WriteString("DBFile", value).Ok();
    };
    ASSERT_TRUE(writeValue("/home/a/users.kvdb"));
    const QByteArray former = ReadAll(world.RegistryPath());
    for (const rlim_t limit : {rlim_t(0), rlim_t(former.size() / 2), rlim_t(former.size() + 5)}) {
        EXPECT_FALSE(WithFileSizeLimit(limit, [&] { return writeValue("/home/b/a-longer-name/users.kvdb"); }));
        EXPECT_EQ(ReadAll(world.RegistryPath()), former);
    }
    ASSERT_TRUE(writeValue("/home/b/a-longer-name/users.kvdb"));
    Registry registry;
    RegistryKey key;
    ASSERT_TRUE(registry.OpenKey(keyPath, kKeyRead, &key).Ok());
    EXPECT_EQ(key.ReadString("DBFile"), "/home/b/a-longer-name/users.kvdb");
}

}  // namespace
}  // namespace kav::platform

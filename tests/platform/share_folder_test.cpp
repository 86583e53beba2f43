/*
 * Checks how a path selects a share backend and how the local backend behaves on real temporary
 * folders. MakeShareFolder trims the path and picks the backend; a caller then connects, lists,
 * reads or removes by plain file name, and disconnects. These calls return a share_status code and
 * hand their data back through reference arguments, which the tests expect to be empty after a
 * failure so that old results are not taken for new ones.
 */
#include "platform/local_share_folder.h"
#include "platform/share_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/stat.h>

namespace kav::platform {
namespace {

namespace st = share_status;

// True only if all of data was accepted. The file is closed, and so flushed, when f goes out of
// scope, before the caller looks at it.
bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

TEST(ShareFolder, PathsChooseTheBackendAndLoseTrailingDelimiters)
{
    EXPECT_EQ(WithoutTrailingDelimiter("\\\\server\\share\\check\\"), "\\\\server\\share\\check");
    EXPECT_EQ(WithoutTrailingDelimiter("/srv/check//"), "/srv/check");
    // The root is nothing but a delimiter, so trimming must stop before it leaves an empty path.
    EXPECT_EQ(WithoutTrailingDelimiter("/"), "/");
    EXPECT_TRUE(IsNetworkSharePath("\\\\server\\share"));
    EXPECT_TRUE(IsNetworkSharePath("SMB://server/share"));
    EXPECT_FALSE(IsNetworkSharePath("/mnt/share"));
    EXPECT_FALSE(IsNetworkSharePath("\\single"));

    // Without a network backend a share cannot be reached at all.
    SetNetworkShareMaker(nullptr);
    // The maker is unset, yet an object still comes back. Callers learn of the missing backend
    // from the status of each call, not from a null pointer.
    const std::unique_ptr<ShareFolder> share = MakeShareFolder("\\\\server\\share\\check\\");
    EXPECT_EQ(share->Path(), "\\\\server\\share\\check");
    EXPECT_EQ(share->Connect("user", "password"), st::kNoNetOrBadPath);
    std::vector<ShareEntry> entries;
    EXPECT_EQ(share->List(entries), st::kNoNetOrBadPath);
}

TEST(ShareFolder, PlainFileNamesOnly)
{
    // Both kinds of slash count as separators, whatever the platform, because the same names are
    // used on network shares.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/etc/passwd"}) {
        EXPECT_FALSE(IsPlainFileName(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_TRUE(IsPlainFileName("KD-山田-0123456789ABCDEF-20240101(20240101-20240107).log"));
}

TEST(LocalShareFolder, ConnectsListsReadsAndRemoves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(Write(dir.filePath("a.log"), QByteArray(291, 'x')));
    ASSERT_TRUE(Write(dir.filePath("b.log"), "short"));

    const std::unique_ptr<ShareFolder> folder = MakeShareFolder(dir.path() + "/");
    EXPECT_EQ(folder->Path(), dir.path());
    EXPECT_EQ(folder->Disconnect(), st::kNotConnected) << "nothing connected yet";
    EXPECT_EQ(folder->Connect({}, {}), st::kOk);

    std::vector<ShareEntry> entries;
    ASSERT_EQ(folder->List(entries), st::kOk);
    // A folder listing has no promised order. Sorted by name, the entries are a.log, b.log and
    // sub.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.log");
    EXPECT_EQ(entries[0].size, 291);
    EXPECT_FALSE(entries[0].folder);
    EXPECT_EQ(entries[1].size, 5);
    EXPECT_TRUE(entries[2].folder);

    QByteArray data;
    EXPECT_EQ(folder->Read("a.log", 291, data), st::kOk);
    EXPECT_EQ(data.size(), 291);
    // One byte under the file's size of 291. The limit does not cut the data short: the read fails
    // and data, still full from the call before, is emptied.
    EXPECT_EQ(folder->Read("a.log", 290, data), st::kGenFailure) << "more than asked for";
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(folder->Read("missing.log", 291, data), st::kFileNotFound);
    EXPECT_EQ(folder->Read("../a.log", 291, data), st::kInvalidParameter);

    EXPECT_EQ(folder->Remove("a.log"), st::kOk);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.log")));
    EXPECT_EQ(folder->Remove("a.log"), st::kFileNotFound);
    // This would resolve to the existing b.log inside the folder, and is refused all the same
    // because the name has a separator in it.
    EXPECT_EQ(folder->Remove("sub/../b.log"), st::kInvalidParameter);
    EXPECT_TRUE(QFile::exists(dir.filePath("b.log")));
    EXPECT_EQ(folder->Disconnect(), st::kOk);
}

TEST(LocalShareFolder, LinksFifosAndFoldersAreListedAsNoFileAndNeverRead)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(Write(outside.filePath("secret.log"), QByteArray(291, 's')));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.log"));
    // The target is a regular file of just the size asked for below, so following the link would
    // make the read succeed.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.log"), dir.filePath("link.log")));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.log")).constData(), 0600), 0);
    ASSERT_TRUE(Write(dir.filePath("plain.log"), QByteArray(291, 'p')));

    LocalShareFolder folder(dir.path());
    ASSERT_EQ(folder.Connect({}, {}), st::kOk);
    std::vector<ShareEntry> entries;
    ASSERT_EQ(folder.List(entries), st::kOk);
    QStringList regular;
    for (const ShareEntry& entry : entries) {
        if (entry.regular) {
            regular << entry.name;
        }
        // A link and a FIFO are neither folder nor regular, so a caller looking for files has to
        // test regular, not just the absence of folder.
        EXPECT_EQ(entry.folder, entry.name == "folder.log") << entry.name.toStdString();
    }
    EXPECT_EQ(regular, QStringList{"plain.log"});

    // Named directly, none of them is read; a FIFO without a writer does not hold the call.
    QByteArray data;
    for (const char* name : {"link.log", "fifo.log", "folder.log"}) {
        EXPECT_EQ(folder.Read(name, 291, data), st::kAccessDenied) << name;
        EXPECT_TRUE(data.isEmpty());
    }
    EXPECT_EQ(folder.Read("plain.log", 291, data), st::kOk);
}

TEST(LocalShareFolder, AMissingFolderIsNotFoundAndCannotBeListed)
{
    QTemporaryDir dir;
    LocalShareFolder missing(dir.filePath("gone"));
    EXPECT_EQ(missing.Connect({}, {}), st::kBadNetName);
    // Starts with an entry so that the check below shows List clearing the vector even when it
    // fails.
    std::vector<ShareEntry> entries{{"stale", 1, false}};
    EXPECT_EQ(missing.List(entries), st::kPathNotFound);
    EXPECT_TRUE(entries.empty());

    ASSERT_TRUE(Write(dir.filePath("file"), "x"));
    // A plain file in place of the folder is treated by Connect like a missing one.
    LocalShareFolder notAFolder(dir.filePath("file"));
    EXPECT_EQ(notAFolder.Connect({}, {}), st::kBadNetName);
    EXPECT_NE(notAFolder.List(entries), st::kOk);
}

}  // namespace
}  // namespace kav::platform

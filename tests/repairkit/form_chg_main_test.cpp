#include "repairkit/form_chg_main.h"

#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "core/ui/kav_ui.h"
#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "repairkit/file_replace.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace kav::repairkit {
namespace {

using kav::test::ReadAll;
using kav::test::WriteAll;
using platform::MutexState;

const QString kTokendeskRunning = QStringLiteral("Kav Keydeskが起動中のため処理を開始できません。");
const QString kDatashiftRunning = QStringLiteral("Kav DB Converterが起動中のため処理を開始できません。");
const QString kNotInstalled = QStringLiteral("Kav Keydeskがインストールされていないためこの修正は適用されません。");
const QString kBadInstallPath =
    QStringLiteral("Kav Keydeskが正しくインストールされていない可能性があります。この修正を適用できません。");
const QString kSourceMissing = QStringLiteral("修正に必要なファイルが存在しないため実行できません。");
const QString kTargetMissing =
    QStringLiteral("修正対象のファイルが存在しません。Kav Keydeskが正しくインストールされているか確認してください。");
const QString kApplied = QStringLiteral("修正を適用しました。");
const QString kUpToDate = QStringLiteral("最新のバージョンがインストールされているため修正は必要ありません。");
const QString kFailedPrefix = QStringLiteral("修正中にエラーが発生しました。\r\n");

constexpr time_t kOld = 1700000000;
constexpr time_t kNew = kOld + 100;

// A FileOps whose operations can be replaced one by one.
class ScriptedFiles : public FileOps {
public:
    std::function<bool(const QString&, const QString&, QString*)> copy;
    std::function<bool(int, const QString&, const QString&, QString*)> rename;  // gets the call's number
    int renames = 0;

    bool CopyNew(const QString& from, const QString& to, QString* error) override
    {
        return copy ? copy(from, to, error) : FileOps::CopyNew(from, to, error);
    }
    bool RenameNoReplace(const QString& from, const QString& to, QString* error) override
    {
        ++renames;
        return rename ? rename(renames, from, to, error) : FileOps::RenameNoReplace(from, to, error);
    }
};

class RepairkitTest : public ::testing::Test {
protected:
    kav::test::TempWorld world;
    kav::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.File("run")};
    kav::ScopedRecordingUi ui;
    QString tool = world.File("tool");
    QString data = world.File("tool/data");
    QString install = world.File("install");

    void SetUp() override
    {
        for (const QString& dir : {world.File("run"), tool, install}) {
            ASSERT_TRUE(QDir().mkpath(dir));
        }
    }

    static void Put(const QString& path, const QByteArray& content, time_t mtime)
    {
        ASSERT_TRUE(WriteAll(path, content));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    // An installation at `install` of version "old" and the product key.
    void Install(const QString& installPath)
    {
        Put(install + "/tokendesk", "old T", kOld);
        Put(install + "/datashift", "old D", kOld);
        WriteRegistryPath(installPath);
    }
    void WriteRegistryPath(const QString& installPath)
    {
        ASSERT_TRUE(WriteAll(world.RegistryPath(),
                             "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk]\n"
                             "\"InstallPath\"=\"" +
                                 installPath.toUtf8() + "\"\n"));
    }

    // Newer copies of both programs in the tool folder.
    void ShipNewer()
    {
        Put(tool + "/tokendesk", "new T", kNew);
        Put(tool + "/datashift", "new D", kNew);
    }

    // The run ended with this error before recording the version.
    void ExpectRefused(const FixResult& r, const QString& message)
    {
        EXPECT_EQ(r.message, message);
        EXPECT_TRUE(r.isError);
        EXPECT_EQ(StoredVersion(), std::nullopt);
    }

    FixResult Run(FileOps* files = nullptr)
    {
        return ExecFixProcess({tool, world.RegistryPath(), QDate(2024, 1, 31), files});
    }

    std::optional<QString> StoredVersion()
    {
        platform::RegistryKey key;
        if (!platform::Registry(world.RegistryPath())
                 .OpenKey("SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk", platform::kKeyRead, &key)
                 .Ok()) {
            return std::nullopt;
        }
        return key.ReadString("Version");
    }

    // Name → content of every file of the installation folder.
    std::map<QString, QByteArray> InstallFiles()
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(install).entryList(QDir::Files | QDir::Hidden)) {
            files[name] = ReadAll(install + "/" + name);
        }
        return files;
    }
};

using Files = std::map<QString, QByteArray>;

TEST_F(RepairkitTest, ARunningProgramStopsTheRunBeforeAnythingIsTouched)
{
    struct Case {
        bool tokendesk, datashift;
        QString message;
    };
    for (const Case& c : {Case{true, false, kTokendeskRunning}, Case{false, true, kDatashiftRunning},
                          Case{true, true, kTokendeskRunning}}) {
        Install(install);
        ShipNewer();
        const QByteArray registry = ReadAll(world.RegistryPath());
        std::optional<platform::NamedMutex> t, d;
        if (c.tokendesk) {
            t.emplace(platform::kTokendeskMutexName);
        }
        if (c.datashift) {
            d.emplace(platform::kDatashiftMutexName);
        }
        const FixResult r = Run();
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(r.isError);
        EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));
        EXPECT_EQ(ReadAll(world.RegistryPath()), registry);
    }
}

TEST_F(RepairkitTest, AMutexThatCannotBeMadeEndsSilently)
{
    Install(install);
    ShipNewer();
    ASSERT_TRUE(QDir().mkpath(platform::NamedMutex::LockPath(platform::kTokendeskMutexName)));  // a folder in its way
    EXPECT_EQ(Run().message, QString());
    EXPECT_EQ(RepairkitMain({tool, world.RegistryPath(), QDate(2024, 1, 31), nullptr}), 0);
    EXPECT_TRUE(ui.service.Events().empty());
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));
}

TEST_F(RepairkitTest, MissingProductKeyIsInformationAndWritesNothing)
{
    Put(install + "/tokendesk", "old T", kOld);
    Put(install + "/datashift", "old D", kOld);
    ShipNewer();
    for (const bool fileExists : {false, true}) {
        if (fileExists) {
            ASSERT_TRUE(WriteAll(world.RegistryPath(),
                                 "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\Kav Keydesk]\n"));
        }
        const QByteArray registry = ReadAll(world.RegistryPath());
        const FixResult r = Run();
        EXPECT_EQ(r.message, kNotInstalled);
        EXPECT_FALSE(r.isError);
        EXPECT_EQ(QFile::exists(world.RegistryPath()), fileExists);
        EXPECT_EQ(ReadAll(world.RegistryPath()), registry);
        EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));
    }
}

TEST_F(RepairkitTest, InstallPathMissingOrEmptyIsAnError)
{
    Install(install);
    ShipNewer();
    for (const char* value : {"\"InstallPath\"=\"\"", "\"InstallPath\"=dword:00000001", "\"Other\"=\"x\""}) {
        ASSERT_TRUE(WriteAll(world.RegistryPath(),
                             QByteArray("Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk]\n") +
                                 value + "\n"));
        SCOPED_TRACE(value);
        ExpectRefused(Run(), kBadInstallPath);
    }
}

TEST_F(RepairkitTest, AMalformedRegistryIsAnErrorNamingFileAndLine)
{
    Install(install);
    ShipNewer();
    const QByteArray broken = "Windows Registry Editor Version 5.00\n\"x\n";
    ASSERT_TRUE(WriteAll(world.RegistryPath(), broken));
    const FixResult r = Run();
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.message, kFailedPrefix + "レジストリエラー: レジストリファイルの内容が正しくありません。（" +
                             world.RegistryPath() + ", line 2: a value comes before any key）");
    EXPECT_EQ(ReadAll(world.RegistryPath()), broken);
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));
}

TEST_F(RepairkitTest, SourcesComeFromDataOrFromTheToolFolder)
{
    struct Case {
        const char* what;
        std::vector<QString> sources;  // files made newer than the targets
        QByteArray expectT, expectD;   // contents in place afterwards
        QString message;
    };
    const Case cases[] = {
        {"no data folder", {"tokendesk", "datashift"}, "tool/tokendesk", "tool/datashift", kApplied},
        {"data holds tokendesk only",
         {"data/tokendesk", "tokendesk", "datashift"},
         "tool/data/tokendesk",
         "tool/datashift",
         kApplied},
        {"data holds both",
         {"data/tokendesk", "data/datashift", "tokendesk", "datashift"},
         "tool/data/tokendesk",
         "tool/data/datashift",
         kApplied},
        {"empty data folder, nothing in the tool folder", {"data/.keep"}, "old T", "old D", kSourceMissing},
        {"tokendesk missing", {"datashift"}, "old T", "old D", kSourceMissing},
        {"datashift missing", {"data/tokendesk"}, "old T", "old D", kSourceMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(tool).removeRecursively();
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tool));
        ASSERT_TRUE(QDir().mkpath(install));
        Install(install + "/");  // a trailing delimiter is fine
        for (const QString& s : c.sources) {
            QDir().mkpath(QFileInfo(tool + "/" + s).absolutePath());
            Put(tool + "/" + s, ("tool/" + s).toUtf8(), kNew);
        }
        const FixResult r = Run();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(ReadAll(install + "/tokendesk"), c.expectT);
        EXPECT_EQ(ReadAll(install + "/datashift"), c.expectD);
    }
}

TEST_F(RepairkitTest, MissingTargetsAreReported)
{
    for (const char* present : {"", "datashift", "tokendesk"}) {
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install));
        WriteRegistryPath(install);
        ShipNewer();
        if (*present) {
            Put(install + "/" + present, "old", kOld);
        }
        SCOPED_TRACE(present);
        ExpectRefused(Run(), kTargetMissing);
    }
}

TEST_F(RepairkitTest, EqualTimesReplaceNothingButRecordTheVersion)
{
    Install(install);
    Put(tool + "/tokendesk", "same T", kOld);
    Put(tool + "/datashift", "older D", kOld - 50);
    const FixResult r = Run();
    EXPECT_EQ(r.message, kUpToDate);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));
    EXPECT_EQ(StoredVersion(), QString("1.0.1.36"));
}

TEST_F(RepairkitTest, OnlyTheNewerSourceIsPutInPlaceWithADatedBackup)
{
    Install(install);
    Put(tool + "/tokendesk", "same T", kOld);
    Put(tool + "/datashift", "new D", kNew);
    const FixResult r = Run();
    EXPECT_EQ(r.message, kApplied);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "new D"}, {"datashift_20240131", "old D"}, {"tokendesk", "old T"}}));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(install + "/datashift").constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, kNew);  // keeps the source's time: a second run finds it current
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(StoredVersion(), QString("1.0.1.36"));

    EXPECT_EQ(Run().message, kUpToDate);
}

// Fixes on one day keep every earlier program: the first backup takes the
// dated name, later ones a number after it, past a name that a link (even
// one pointing nowhere) already takes.
TEST_F(RepairkitTest, FixesOnTheSameDayKeepEveryEarlierProgram)
{
    Install(install);
    Put(tool + "/tokendesk", "new T", kNew);
    Put(tool + "/datashift", "new D", kOld);
    ASSERT_EQ(Run().message, kApplied);
    Put(tool + "/tokendesk", "newer T", kNew + 100);
    Put(tool + "/datashift", "new D", kNew);
    FixResult r = Run();
    EXPECT_EQ(r.message, kApplied);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "new D"},
                                     {"datashift_20240131", "old D"},
                                     {"tokendesk", "newer T"},
                                     {"tokendesk_20240131", "old T"},
                                     {"tokendesk_20240131_2", "new T"}}));

    ASSERT_EQ(symlink("nowhere", QFile::encodeName(install + "/tokendesk_20240131_3").constData()), 0);
    Put(tool + "/tokendesk", "newest T", kNew + 200);
    EXPECT_EQ(Run().message, kApplied);
    EXPECT_EQ(InstallFiles()["tokendesk_20240131_4"], "newer T");
    EXPECT_EQ(InstallFiles()["tokendesk"], "newest T");
    EXPECT_EQ(QFile::symLinkTarget(install + "/tokendesk_20240131_3"), install + "/nowhere");
    EXPECT_EQ(StoredVersion(), QString("1.0.1.36"));
}

// A backup name taken at the last moment (by another program) is not
// replaced: the run stops with a message in the tool's language that names it.
TEST_F(RepairkitTest, ABackupNameTakenMeanwhileStopsTheRunNamingIt)
{
    Install(install);
    ShipNewer();
    ScriptedFiles files;
    files.rename = [&](int call, const QString& from, const QString& to, QString* error) {
        if (call == 1) {
            WriteAll(to, "someone else's");
        }
        return FileOps().RenameNoReplace(from, to, error);
    };
    const FixResult r = Run(&files);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.message, kFailedPrefix + "ファイルエラー: 「" + install + "/tokendesk」の名前を「" + install +
                             "/tokendesk_20240131」に変更できません。同じ名前のファイルが既に存在します。");
    EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}, {"tokendesk_20240131", "someone else's"}}));
    EXPECT_EQ(StoredVersion(), std::nullopt);
}

// A disk that fills during a copy: the copy is never put in place cut short,
// the program it would replace stays, the message says why in the tool's
// language, and a run with room completes the fix.
TEST_F(RepairkitTest, ADiskThatFillsDuringACopyLeavesTheInstalledProgram)
{
    const QByteArray big = QByteArray(256 * 1024, 'n');
    struct Case {
        const char* what;
        QByteArray tokendesk, datashift;  // the shipped copies
        Files afterFull;
    };
    const Case cases[] = {
        {"tokendesk does not fit", big, "new D", Files{{"datashift", "old D"}, {"tokendesk", "old T"}}},
        {"datashift does not fit", "new T", big,
         Files{{"datashift", "old D"}, {"tokendesk", "new T"}, {"tokendesk_20240131", "old T"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install));
        Install(install);
        Put(tool + "/tokendesk", c.tokendesk, kNew);
        Put(tool + "/datashift", c.datashift, kNew);
        FixResult r;
        {
            const test::ScopedFileSizeLimit full(64 * 1024);
            ASSERT_TRUE(full.Set());
            r = Run();
        }
        EXPECT_TRUE(r.isError);
        EXPECT_TRUE(r.message.startsWith(kFailedPrefix + "ファイルエラー: 「" + install + "/")) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith("」に書き込めません。ファイルが大きすぎます。")) << r.message.toStdString();
        EXPECT_EQ(InstallFiles(), c.afterFull);  // no copy cut short, no temporary file
        EXPECT_EQ(StoredVersion(), std::nullopt);

        EXPECT_EQ(Run().message, kApplied);
        EXPECT_EQ(ReadAll(install + "/tokendesk"), c.tokendesk);
        EXPECT_EQ(ReadAll(install + "/datashift"), c.datashift);
    }
}

TEST_F(RepairkitTest, AFailingReplacementPutsTheOldProgramBack)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedFiles&)> arm;
        QString errorText;
    };
    const Case cases[] = {
        {"copy fails half-way",
         [](ScriptedFiles& f) {
             f.copy = [](const QString& from, const QString& to, QString* error) {
                 const QByteArray all = ReadAll(from);
                 WriteAll(to, all.left(all.size() / 2));
                 *error = "cannot write \"" + to + "\": No space left on device";
                 return false;
             };
         },
         "No space left on device"},
        {"copy cannot be put in place",
         [](ScriptedFiles& f) {
             f.rename = [](int call, const QString& from, const QString& to, QString* error) {
                 if (call == 2) {
                     *error = "cannot rename: Input/output error";
                     return false;
                 }
                 return FileOps().RenameNoReplace(from, to, error);
             };
         },
         "cannot rename: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install));
        Install(install);
        ShipNewer();
        ScriptedFiles files;
        c.arm(files);
        const FixResult r = Run(&files);
        EXPECT_TRUE(r.isError);
        EXPECT_TRUE(r.message.startsWith(kFailedPrefix + "ファイルエラー: ")) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(c.errorText)) << r.message.toStdString();
        EXPECT_EQ(InstallFiles(), (Files{{"datashift", "old D"}, {"tokendesk", "old T"}}));  // no backup, no temp
        EXPECT_EQ(StoredVersion(), std::nullopt);
    }
}

TEST_F(RepairkitTest, BothProgramsAreKeptFromStartingWhileFilesAreReplaced)
{
    Install(install);
    ShipNewer();
    ScriptedFiles files;
    std::vector<MutexState> seen;
    files.copy = [&](const QString& from, const QString& to, QString* error) {
        seen.push_back(platform::ProbeNamedMutex(platform::kTokendeskMutexName));
        seen.push_back(platform::ProbeNamedMutex(platform::kDatashiftMutexName));
        return files.FileOps::CopyNew(from, to, error);
    };
    EXPECT_EQ(Run(&files).message, kApplied);
    EXPECT_EQ(seen, std::vector<MutexState>(4, MutexState::AlreadyExists));
    EXPECT_EQ(platform::ProbeNamedMutex(platform::kTokendeskMutexName), MutexState::Created);  // released at the end
}

TEST_F(RepairkitTest, TheOutcomeIsOneMessageBox)
{
    Install(install);
    ShipNewer();
    EXPECT_EQ(RepairkitMain({tool, world.RegistryPath(), QDate(2024, 1, 31), nullptr}), 0);
    platform::NamedMutex running(platform::kDatashiftMutexName);
    EXPECT_EQ(RepairkitMain({tool, world.RegistryPath(), QDate(2024, 1, 31), nullptr}), 0);

    const std::vector<MessageRequest> shown = ui.service.Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Keydesk Fix Tool");
    EXPECT_EQ(shown[0].text, kApplied);
    EXPECT_EQ(shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(shown[0].buttons, unsigned(MsgOk));
    EXPECT_EQ(shown[1].title, "Keydesk Fix Tool");
    EXPECT_EQ(shown[1].text, kDatashiftRunning);
    EXPECT_EQ(shown[1].icon, MsgIcon::Error);
}

}  // namespace
}  // namespace kav::repairkit

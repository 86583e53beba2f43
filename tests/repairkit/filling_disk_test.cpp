// The fix tool while the disk fills part way through its copies of the newer
// programs (their first byte, their middle, their last byte): each installed
// program is the old one or the new one whole, no copy is left beside them,
// the tool says it applied the fix only when it did, the registry stays
// readable, and a run once the space is back applies the fix.

#include "repairkit/form_chg_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/ui/kav_ui.h"
#include "platform/registry.h"
#include "tests/support/plain_file_limit.h"
#include "tests/support/test_support.h"

namespace kav::repairkit {
namespace {

constexpr time_t kShippedTime = 1700000100;
constexpr time_t kInstalledTime = 1700000000;

class FixOnFillingDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& dir : {world.File("run"), tool, install}) ASSERT_TRUE(QDir().mkpath(dir));
    }
    static void PutProgram(const QString& path, const QByteArray& content, time_t mtime)
    {
        ASSERT_TRUE(test::WriteAll(path, content));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    // The old programs installed, the registry naming the installation.
    void Install()
    {
        QDir(install).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install));
        for (const char* name : {"tokendesk", "datashift"}) PutProgram(install + "/" + name, Old(name), kInstalledTime);
        ASSERT_TRUE(test::WriteAll(world.RegistryPath(),
                                   "Windows Registry Editor Version 5.00\n\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk]\n"
                                   "\"InstallPath\"=\"" +
                                       install.toUtf8() + "\"\n"));
    }
    QByteArray Old(const char* name) const { return QByteArray(name) + QByteArray(programSize / 2, 'o'); }
    QByteArray New(const char* name) const { return QByteArray(name) + QByteArray(programSize, 'n'); }
    // The registry parses and still names the installation.
    testing::AssertionResult RegistryWhole() const
    {
        if (!test::ReadAll(world.RegistryPath()).endsWith('\n')) {
            return testing::AssertionFailure() << "the registry is cut short";
        }
        platform::RegistryKey key;
        const platform::RegResult opened = platform::Registry(world.RegistryPath())
                                               .OpenKey("SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk",
                                                        platform::kKeyRead, &key);
        if (!opened || key.ReadString("InstallPath") != install) {
            return testing::AssertionFailure() << "the installation record is lost: " << opened.message.toStdString();
        }
        return testing::AssertionSuccess();
    }
    // The tool's run as the program makes it; what it said.
    QString Fix(const QDate& today)
    {
        ui.service.Clear();
        EXPECT_EQ(RepairkitMain({tool, world.RegistryPath(), today, nullptr}), 0);
        const QStringList shown = ui.service.MessageTexts();
        EXPECT_EQ(shown.size(), 1) << shown.join('|').toStdString();
        return shown.value(0);
    }

    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.File("run")};
    ScopedRecordingUi ui;
    QString tool = world.File("tool");
    QString install = world.File("install");
    int programSize = 4000;
    test::PlainFileLimit limit;

    void RunTable(bool duringCopies);
};

// The disk fills during the copies (programs larger than the registry) or
// while the version is recorded (programs smaller than it).
TEST_F(FixOnFillingDisk, EachProgramIsTheOldOrTheNewOneWholeAndTheOutcomeSaysWhich)
{
    for (const bool duringCopies : {true, false}) {
        SCOPED_TRACE(duringCopies ? "during the copies" : "while the version is recorded");
        programSize = duringCopies ? 4000 : 40;
        RunTable(duringCopies);
    }
}

void FixOnFillingDisk::RunTable(bool duringCopies)
{
    for (const char* name : {"tokendesk", "datashift"}) PutProgram(tool + "/" + name, New(name), kShippedTime);
    const QString applied = QStringLiteral("修正を適用しました。");
    Install();
    const qint64 registrySize = QFileInfo(world.RegistryPath()).size();
    ASSERT_EQ(Fix(QDate(2024, 1, 31)), applied);
    const qint64 recorded = QFileInfo(world.RegistryPath()).size();
    if (!duringCopies) {
        ASSERT_LT(New("tokendesk").size(), registrySize);
    }
    QString said;
    limit.ForEachCut(
        duringCopies ? New("tokendesk").size() : recorded, [&] { Install(); },
        [&] { said = Fix(QDate(2024, 1, 31)); },
        [&] {
            const QStringList files = QDir(install).entryList(QDir::Files | QDir::Hidden);
            bool allNew = true;
            for (const char* name : {"tokendesk", "datashift"}) {
                const QString path = install + "/" + name;
                EXPECT_TRUE(test::WholeOrAbsent(path, {Old(name), New(name)}, false));
                allNew = allNew && test::ReadAll(path) == New(name);
            }
            for (const QString& file : files) {
                EXPECT_TRUE(file == "tokendesk" || file == "datashift" || file.endsWith("_20240131"))
                    << "left beside the programs: " << file.toStdString();
            }
            EXPECT_TRUE(RegistryWhole());
            if (!allNew) {
                EXPECT_NE(said, applied);
                EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error) << said.toStdString();
            }
            // The space is back (a run of the next day: a backup of today's may stand).
            EXPECT_EQ(Fix(QDate(2024, 2, 1)), allNew ? QStringLiteral("最新のバージョンがインストールされているため修正は必要ありません。") : applied);
            for (const char* name : {"tokendesk", "datashift"}) {
                EXPECT_EQ(test::ReadAll(install + "/" + name), New(name)) << name;
            }
        });
}

}  // namespace
}  // namespace kav::repairkit

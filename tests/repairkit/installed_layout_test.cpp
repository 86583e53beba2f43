// repairkit against an installation made by run.sh's own installer steps
// (scripts/common.sh): the programs copied into the installation folder and
// the installation recorded in the registry stand-in. A folder holding newer
// copies then replaces the installed programs, keeping dated backups.
#include "repairkit/form_chg_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "core/ui/kav_ui.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace kav::repairkit {
namespace {

using kav::test::ReadAll;
using kav::test::WriteAll;

constexpr time_t kBuilt = 1700000000;
constexpr time_t kNewer = kBuilt + 3600;

void Put(const QString& path, const QByteArray& content, time_t mtime)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(WriteAll(path, content));
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Runs run.sh's installer steps: install the build's programs into `app`
// and record the installation. Returns what the script wrote on failure.
QString InstallAsRunShDoes(const QString& bin, const QString& app)
{
    QProcess script;
    script.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("set -e; source \"$0/scripts/common.sh\"; kav_install_programs \"$1\" \"$2\"; "
                                 "kav_register_installation \"$2\""),
                  QStringLiteral(KAV_SOURCE_DIR), bin, app});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        return QString::fromUtf8(script.readAllStandardError()) + QStringLiteral(" (exit %1)").arg(script.exitCode());
    }
    return {};
}

std::optional<QString> ProductValue(const QString& registry, const QString& name)
{
    platform::RegistryKey key;
    if (!platform::Registry(registry)
             .OpenKey(QStringLiteral("SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk"), platform::kKeyRead, &key)
             .Ok()) {
        return std::nullopt;
    }
    return key.ReadString(name);
}

TEST(RepairkitOnAnInstallation, ReplacesWhatRunShInstalledKeepingDatedBackups)
{
    kav::test::TempWorld world;
    kav::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.File("run")};
    ASSERT_TRUE(QDir().mkpath(world.File("run")));
    kav::ScopedRecordingUi ui;

    // The registry as run.sh prepared it before: the program's own keys stay.
    ASSERT_TRUE(WriteAll(world.RegistryPath(), "Windows Registry Editor Version 5.00\n\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\Kav Keydesk]\n\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\Kav Keydesk\\Options]\n"
                                               "\"DBFile\"=\"/data/users.kvdb\"\n"));
    const QString bin = world.File("build/bin");
    for (const char* name : {"tokendesk", "datashift", "repairkit", "kavsim", "libkavcrypt.so"}) {
        Put(bin + "/" + name, QByteArray("built ") + name, kBuilt);
    }
    // A folder name that needs quoting in the registry file.
    const QString app = world.File("share/kav \"keydesk\"/app");
    ASSERT_EQ(InstallAsRunShDoes(bin, app), QString());
    // Installed twice (run.sh installs at every start): still one key with one of each value.
    ASSERT_EQ(InstallAsRunShDoes(bin, app), QString());
    EXPECT_EQ(ProductValue(world.RegistryPath(), "InstallPath"), app);
    EXPECT_EQ(ProductValue(world.RegistryPath(), "Version"), QStringLiteral(KAV_VERSION_STRING));
    EXPECT_EQ(ReadAll(world.RegistryPath()).count("ProductsInfo"), 1);
    {
        platform::RegistryKey options;
        ASSERT_TRUE(platform::Registry(world.RegistryPath())
                        .OpenKey(QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options"), platform::kKeyRead,
                                 &options)
                        .Ok());
        EXPECT_EQ(options.ReadString("DBFile"), QStringLiteral("/data/users.kvdb"));
    }

    // Newer copies of both programs in the "data" folder of a fix folder.
    const QString fix = world.File("fix");
    Put(fix + "/repairkit", "built repairkit", kBuilt);
    Put(fix + "/data/tokendesk", "newer tokendesk", kNewer);
    Put(fix + "/data/datashift", "newer datashift", kNewer);
    const FixSetup setup{fix, world.RegistryPath(), QDate(2026, 12, 18), nullptr};
    EXPECT_EQ(RepairkitMain(setup), 0);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{QStringLiteral("修正を適用しました。")});

    EXPECT_EQ(ReadAll(app + "/tokendesk"), "newer tokendesk");
    EXPECT_EQ(ReadAll(app + "/datashift"), "newer datashift");
    EXPECT_EQ(ReadAll(app + "/tokendesk_20261218"), "built tokendesk");
    EXPECT_EQ(ReadAll(app + "/datashift_20261218"), "built datashift");
    EXPECT_EQ(QFileInfo(app + "/tokendesk").lastModified().toSecsSinceEpoch(), kNewer);
    EXPECT_EQ(ReadAll(app + "/kavsim"), "built kavsim");
    EXPECT_EQ(ProductValue(world.RegistryPath(), "Version"), QStringLiteral(KAV_VERSION_STRING));

    // Run once more: the installed copies are the newest.
    ui.service.Clear();
    EXPECT_EQ(RepairkitMain(setup), 0);
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList{QStringLiteral("最新のバージョンがインストールされているため修正は必要ありません。")});
}

}  // namespace
}  // namespace kav::repairkit

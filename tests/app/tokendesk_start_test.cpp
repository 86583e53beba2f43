// The start of tokendesk and its first database against the simulated
// devices: refusals, the default database created with its folders and log,
// the options written back at exit.
#include "app/main_options.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/tokendesk_entry.h"
#include "core/binding/kav_first.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "core/log/kav_log_paths.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "platform/host_info.h"
#include "platform/registry.h"
#include "platform/smb/smb_share_folder.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_support.h"
#include "core/state/kav_clock.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

namespace kav {
namespace {

using platform::Registry;
using platform::RegistryKey;

void WriteDwords(const QString& path, const std::vector<std::pair<QString, quint32>>& values)
{
    RegistryKey key;
    ASSERT_TRUE(Registry().CreateKey(path, platform::kKeyWrite, &key));
    for (const auto& [name, value] : values) {
        ASSERT_TRUE(key.WriteDword(name, value));
    }
}

const QString kOptions = QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options");
const QString kDoorwise = QStringLiteral("SOFTWARE\\Tavrenne\\Kav Doorwise");

// Each test has its own devices, registry and mutex folder.
class StartTest : public ::testing::Test {
protected:
    void SetUp() override { test::App(); }
    void TearDown() override { FreeAllKavDlls(); }

    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
};

TEST_F(StartTest, EnvironmentRefusalsEndBeforeAnyWindow)
{
    struct Case {
        std::vector<std::pair<QString, quint32>> doorwise;
        std::vector<std::pair<QString, quint32>> lockOptions;
        bool options;
        const char* message;  // empty: the program starts
    } cases[] = {
        {{{"CurrentUserNotLockDesktop", 0}},
         {},
         true,
         "認証キーが抜かれた時にＰＣ操作をロックする環境では使用できません。"},
        {{{"CurrentUserNotLockDesktop", 1}},
         {{"LockMode", 4}},
         true,
         "認証キーが抜かれた時にユーザー切り替え／セッションを切断する環境では使用できません。"},
        {{},
         {{"LockMode", 4}},
         true,
         "認証キーが抜かれた時にユーザー切り替え／セッションを切断する環境では使用できません。"},
        {{},
         {},
         false,
         "Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして情報を取得してください。"},
        {{{"CurrentUserNotLockDesktop", 2}}, {{"LockMode", 4}}, true, ""},
    };
    for (const Case& c : cases) {
        test::TempWorld own;
        test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", own.Path());
        ui.service.Clear();
        if (!c.doorwise.empty() || !c.lockOptions.empty()) {
            WriteDwords(kDoorwise, c.doorwise);
        }
        if (!c.lockOptions.empty()) {
            WriteDwords(kDoorwise + "\\Options", c.lockOptions);
        }
        if (c.options) {
            WriteDwords(kOptions, {});
        }
        bool loginShown = false;
        TokendeskEntry entry([&loginShown] {
            loginShown = true;
            return false;
        });
        const TokendeskEntry::Outcome outcome = entry.Start();
        if (*c.message) {
            EXPECT_EQ(outcome, TokendeskEntry::Outcome::EnvironmentRefused) << c.message;
            EXPECT_FALSE(loginShown);
            ASSERT_EQ(ui.service.Messages().size(), 1u) << c.message;
            EXPECT_EQ(ui.service.Messages()[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
        } else {
            EXPECT_EQ(outcome, TokendeskEntry::Outcome::LoginCancelled);
            EXPECT_TRUE(loginShown);
            EXPECT_TRUE(ui.service.Messages().empty());
        }
        EXPECT_EQ(entry.MainWindow(), nullptr);
    }
}

TEST_F(StartTest, MissingLibraryEndsAfterItsOneMessage)
{
    WriteDwords(kOptions, {});
    QTemporaryDir libs;
    const QDir bin(platform::ProgramFolder());
    for (const QString& file : bin.entryList({QStringLiteral("lib*.so")}, QDir::Files)) {
        if (file != "libkavpum32.so") {
            QFile::link(bin.absoluteFilePath(file), QDir(libs.path()).filePath(file));
        }
    }
    SetKavDllFolder(libs.path());
    TokendeskEntry entry([] { return true; });
    EXPECT_EQ(entry.Start(), TokendeskEntry::Outcome::LibrariesMissing);
    SetKavDllFolder({});
    ASSERT_EQ(ui.service.MessageTexts(), QStringList({"KAVPUM32.DLL がロードできません。"}));
}

TEST_F(StartTest, SecondCopyEndsAtOnce)
{
    WriteDwords(kOptions, {});
    TokendeskEntry first([] { return true; });
    ASSERT_EQ(first.Start(), TokendeskEntry::Outcome::Running);
    first.MainWindow()->hide();
    TokendeskEntry second([] { return true; });
    EXPECT_EQ(second.Start(), TokendeskEntry::Outcome::SecondCopy);
}

TEST_F(StartTest, CheckFoldersOnSharesUseTheSmbBackendOnceStarted)
{
    platform::SetNetworkShareMaker({});
    WriteDwords(kOptions, {});
    TokendeskEntry entry([] { return false; });
    EXPECT_EQ(entry.Start(), TokendeskEntry::Outcome::LoginCancelled);
    for (const char* path : {"\\\\server\\share\\folder", "smb://server/share/folder"}) {
        const std::unique_ptr<platform::ShareFolder> folder = platform::MakeShareFolder(QString::fromUtf8(path));
        EXPECT_NE(dynamic_cast<platform::SmbShareFolder*>(folder.get()), nullptr) << path;
    }
    platform::SetNetworkShareMaker({});
}

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST_F(StartTest, FirstStartCreatesTheDatabaseFoldersAndLogAndExitWritesOptions)
{
    const ScopedClock clock(QDateTime(QDate(2031, 3, 4), QTime(9, 0)));
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    const QString dbBase = world.File("DB Files/first");  // the extension is added
    {
        RegistryKey key;
        ASSERT_TRUE(Registry().CreateKey(kOptions, platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", dbBase));
        ASSERT_TRUE(key.WriteDword("ShowUserCount", 0));
    }
    TFormStavoMain window;
    bool initShown = false;
    bool pwForceShown = false;
    test::WhenModal([&](QWidget* init) {
        initShown = init->objectName() == "TFormInit";
        init->findChild<QPushButton*>("Btn_OK")->click();
        test::WhenModal([&](QWidget* pwForce) {
            pwForceShown = pwForce->objectName() == "TFormPWForce";
            pwForce->findChild<QPushButton*>("Btn_OK")->click();
        });
    });
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.DatabaseOpen(); })) << ui.service.MessageTexts().join("|").toStdString();
    EXPECT_TRUE(WaitFor([&] { return pwForceShown; }));
    EXPECT_TRUE(initShown);

    const QString db = dbBase + ".kvdb";
    EXPECT_TRUE(QFileInfo(db).isFile());
    for (const char* folder : {"UserArea Files", "Ext1 Files", "Ext2 Files", "Ext3 Files"}) {
        EXPECT_TRUE(QFileInfo(world.File(QString("DB Files/") + folder)).isDir()) << folder;
    }
    const QString log = HistoryLogPath(world.File("DB Files"), db, QDate(2031, 3, 4));
    EXPECT_TRUE(QFileInfo(log).isFile()) << log.toStdString();
    RegistryKey options;
    ASSERT_TRUE(Registry().OpenKey(kOptions, platform::kKeyRead, &options));
    EXPECT_EQ(options.ReadString("DBFile").value_or(""), db);
    EXPECT_EQ(options.ReadString("LogFile").value_or(""), log);
    EXPECT_TRUE(window.findChild<QMenu*>("Menu_User")->isEnabled());
    EXPECT_TRUE(window.findChild<QPushButton*>("Btn_Find")->isEnabled());
    EXPECT_EQ(window.Item("MS_ShowCount_Limit")->text(), "100");

    // The database's version texts come from the initial settings.
    window.Item("MS_ShowCount_All")->trigger();
    window.Item("MS_NoBackUpMsg")->trigger();  // no reminder at exit
    ui.service.Clear();
    window.close();
    EXPECT_TRUE(ui.service.Messages().empty()) << ui.service.MessageTexts().join("|").toStdString();
    ASSERT_TRUE(Registry().OpenKey(kOptions, platform::kKeyRead, &options));
    EXPECT_EQ(options.ReadDword("ShowMaxCount"), std::optional<quint32>(1));
    EXPECT_EQ(options.ReadDword("DBBackupMsg"), std::optional<quint32>(0));
    EXPECT_EQ(options.ReadDword("ShowUserCount"), std::optional<quint32>(100));
    EXPECT_EQ(options.ReadDword("ShowDBName"), std::optional<quint32>(1));
    EXPECT_EQ(options.ReadDword("UpdateListOnlyPress"), std::optional<quint32>(0));
}

TEST_F(StartTest, ClosingWithoutDatabaseWritesOnlyTheOptionsAndReminderOtherwise)
{
    WriteDwords(kOptions, {});
    {
        TFormStavoMain window;  // never shown: no database
        window.close();
        EXPECT_TRUE(ui.service.Messages().empty());
        RegistryKey options;
        ASSERT_TRUE(Registry().OpenKey(kOptions, platform::kKeyRead, &options));
        EXPECT_EQ(options.ReadDword("DBBackupMsg"), std::optional<quint32>(1));
    }
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    {
        RegistryKey key;
        ASSERT_TRUE(Registry().CreateKey(kOptions, platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", world.File("db/x.kvdb")));
    }
    TFormStavoMain window;
    test::WhenModal([](QWidget* init) {
        init->findChild<QPushButton*>("Btn_OK")->click();
        test::WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
    });
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.DatabaseOpen() && !QApplication::activeModalWidget(); }));
    ui.service.Clear();
    ui.service.PushAnswer(MsgYes);
    window.close();
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages()[0].text, "DBファイルはバックアップ等を行って管理してください。\r\n\r\n" +
                                                 world.File("db/x.kvdb") + "\r\n\r\nファイルの場所を表示しますか？");
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Information);
}

}  // namespace
}  // namespace kav

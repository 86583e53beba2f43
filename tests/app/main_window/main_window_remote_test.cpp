// The remote menu's status-check commands of the main window, against a
// database opened as at the first start.
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/binding/kav_lib.h"
#include "core/state/kav_clock.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

namespace kav {
namespace {

// The first showing opens the database through the message loop.
bool Opened(const TFormStavoMain& window)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles waiting events for about 20 ms at most and then looks at the window again.
    // After 20 seconds the loop gives up and the function returns false, so an open that never
    // comes ends in a failed assertion and not in a hang.
    while (!window.DatabaseOpen() && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return window.DatabaseOpen();
}

TEST(MainWindowRemote, RemoteCommandsOpenTheirDialogsOrSayThereIsNothingPending)
{
    test::App();
    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    const ScopedClock clock(QDateTime(QDate(2031, 3, 4), QTime(9, 0)));
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    {
        // Written before the window is constructed, because a window built without the option key
        // reports an error instead of starting.
        platform::RegistryKey key;
        ASSERT_TRUE(platform::Registry().CreateKey(QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options"),
                                                   platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", world.File("DB Files/site")));
    }
    {
        TFormStavoMain window;
        // Set up before show(), as the dialogs block the code that opens them. The second handler
        // is registered from within the first, after its OK click, so that it meets the
        // forced-change dialog and not the initial settings again.
        test::WhenModal([&](QWidget* init) {
            init->findChild<QPushButton*>("Btn_OK")->click();
            test::WhenModal([&](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
        });
        window.show();
        ASSERT_TRUE(Opened(window));
        EXPECT_TRUE(window.Item("MR_MultiCheck")->isEnabled());
        EXPECT_TRUE(window.Item("MR_MultiDelete")->isEnabled());
        EXPECT_TRUE(window.Item("MR_CheckSettings")->isEnabled());

        // Drops what the opening recorded, so that the comparison below sees just the message of
        // the check.
        ui.service.Clear();
        window.Item("MR_MultiCheck")->trigger();
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{"リモート更新データがありません。"});
        EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Information);

        QString title;
        bool serverChecked = false;
        // The dialog runs inside trigger(). Its state is copied to locals while it is up and
        // compared once it has closed.
        test::WhenModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            serverChecked = dialog->findChild<QRadioButton*>("RBtn_Server")->isChecked();
            dialog->findChild<QPushButton*>("Btn_Cancel")->click();
        });
        window.Item("MR_CheckSettings")->trigger();
        EXPECT_EQ(title, "リモート更新状態チェックの接続設定");
        EXPECT_TRUE(serverChecked) << "a new database checks a share";
        // The CSV list of remote update files is offered in remote mode only.
        EXPECT_FALSE(window.Item("MR_RovexImport")->isEnabled());
        window.Item("MR_RemoteOn")->trigger();
        ASSERT_TRUE(window.Item("MR_RovexImport")->isEnabled());
        bool executeEnabled = true;
        test::WhenModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            executeEnabled = dialog->findChild<QPushButton*>("Btn_KeyUpdate")->isEnabled();
            dialog->close();
        });
        window.Item("MR_RovexImport")->trigger();
        EXPECT_EQ(title, "CSVファイルからリモート更新ファイルを作成");
        EXPECT_FALSE(executeEnabled) << "until a list is opened";
        // The item toggles, so a second trigger takes remote mode off again.
        window.Item("MR_RemoteOn")->trigger();
        window.Item("MS_NoBackUpMsg")->trigger();
        window.close();
    }
    // Stands after the inner block, so the window is destroyed before the libraries are released.
    FreeAllKavDlls();
}

}  // namespace
}  // namespace kav

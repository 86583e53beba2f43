// The file menu's logon-side commands in the main window: their enabling and
// the emergency-code dialog preset with the selected user's logon user name.
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "remote/ui/logon_file_form.h"
#include "remote/ui/logon_pass_form.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/main_window_open.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace kav {
namespace {

class LogonCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_TRUE(LoadAllKavDlls());
        window = test::OpenMainWindow(world.File("db/logon.kvdb"));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->DatabaseOpen());
        AddUser("abc", "L-abc");
        AddUser("xyz", "L-xyz");
        window->Search();
        ui.service.Clear();
    }
    void TearDown() override
    {
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        window.reset();
        FreeAllKavDlls();
    }

    void AddUser(const char* name, const char* logonUser)
    {
        CommandCode = 201;
        gUserIssueStatus = issue_state::kNone;
        gAreaTaskCodes.fill(300);
        gAreaTaskCodes[4] = 301;
        ClearCurrentUserRecords();
        QString message;
        ASSERT_TRUE(SetUserRowForOp(QString::fromUtf8(name), QString(), message)) << message.toStdString();
        GetAreaUpdateStatus(301, gUserRow.areas[4].update, gUserRow.areas[4].status, gUserRow.areas[4].auto_);
        QString expiry = QStringLiteral("20301231");
        (void)SetLogonAreaRow(201, true, QString::fromUtf8(logonUser), QString(), QStringLiteral("winpass"), QString(),
                              QString(), QStringLiteral("DOM"), QString(), expiry, QString(), 0, message);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    }

    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    std::unique_ptr<TFormStavoMain> window;
};

TEST_F(LogonCommandsTest, EmergencyCodesStartWithTheSelectedUsersLogonName)
{
    EXPECT_TRUE(window->Item("MF_LogonFile")->isEnabled());
    EXPECT_TRUE(window->Item("MF_LogonPass")->isEnabled());
    auto* list = window->findChild<QTableView*>("ListView_Users");
    ASSERT_EQ(window->UserList().Count(), 2);
    list->selectRow(1);

    QString kavUser;
    QString logonUser;
    bool seen = false;
    test::WhenModal([&](QWidget* modal) {
        seen = qobject_cast<TFormLogonPass*>(modal) != nullptr;
        kavUser = modal->findChild<QLineEdit*>("Ed_KavUser")->text();
        logonUser = modal->findChild<QLineEdit*>("Ed_LogonUser")->text();
        modal->close();
    });
    window->Item("MF_LogonPass")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(CommandCode, 104);
    EXPECT_EQ(kavUser, "xyz");
    EXPECT_EQ(logonUser, "L-xyz");
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty());

    // Without a selection the dialog starts empty.
    list->clearSelection();
    test::WhenModal([&](QWidget* modal) {
        logonUser = modal->findChild<QLineEdit*>("Ed_LogonUser")->text();
        modal->close();
    });
    window->Item("MF_LogonPass")->trigger();
    EXPECT_EQ(logonUser, "");
}

TEST_F(LogonCommandsTest, RegistrationFilesOpenTheirDialog)
{
    QString title;
    test::WhenModal([&](QWidget* modal) {
        if (qobject_cast<TFormLogonFile*>(modal)) {
            title = modal->windowTitle();
        }
        modal->close();
    });
    window->Item("MF_LogonFile")->trigger();
    EXPECT_EQ(title, "ログオンユーザー登録ファイル作成");
    EXPECT_EQ(CommandCode, 103);
    EXPECT_EQ(gCompletionText, "ログオンユーザー登録ファイルを作成しました。");
}

}  // namespace
}  // namespace kav

// The file menu's logon-side commands in the main window: their enabling and
// the emergency-code dialog preset with the selected user's logon user name.
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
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

    // Gives the user an issued row and, a day later, a pending remote update
    // of it, the issued row still marked as on the card, with the logon area's
    // rows of both states.
    void MakeIssuedWithPendingUpdate(const QString& name)
    {
        QString message;
        const int rc = RunWriting(message, QString(), [&](SqliteDb& db, QString&) {
            const SqlParams user = SqlParams().Text(":kav_username", name);
            const QStringList steps = {
                "UPDATE logon_tbl SET logon_issue_status=10 WHERE logon_auto=(SELECT logon_auto FROM user_tbl WHERE "
                "kav_username=:kav_username)",
                "UPDATE user_tbl SET issue_status=10,key_status=1,logon_status=4,key_date='2030-06-01 09:00:00',"
                "data_date='2030-06-01 09:00:00' WHERE kav_username=:kav_username",
                "CREATE TEMP TABLE pending_logon AS SELECT * FROM logon_tbl WHERE logon_auto=(SELECT logon_auto FROM "
                "user_tbl WHERE kav_username=:kav_username)",
                "UPDATE pending_logon SET logon_issue_status=90",
                "INSERT INTO logon_tbl SELECT * FROM pending_logon",
                "CREATE TEMP TABLE pending_user AS SELECT * FROM user_tbl WHERE kav_username=:kav_username",
                "UPDATE pending_user SET issue_status=90,key_status=3,logon_status=5,key_date='',"
                "data_date='2030-06-02 09:00:00'",
                "INSERT INTO user_tbl SELECT * FROM pending_user",
            };
            for (const QString& sql : steps) {
                if (!db.Exec(sql, sql.contains(":kav_username") ? user : SqlParams())) {
                    ADD_FAILURE() << sql.toStdString();
                    return 9;
                }
            }
            return 0;
        });
        ASSERT_EQ(rc, 0) << message.toStdString();
    }

    // The rows the dialog that the menu item opens lists after its search.
    template <typename Form>
    QStringList SearchedRows(const char* item)
    {
        QStringList rows;
        test::WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<Form*>(modal);
            if (form != nullptr) {
                modal->findChild<QPushButton*>("Btn_Search")->click();
                for (int n = 0; n < form->Rows().Count(); ++n) {
                    const TLogonDataItem& row = form->Rows().Get(n);
                    rows << row.FKavUserName + u'/' + QString::number(row.FIssueStatus);
                }
            }
            modal->close();
        });
        window->Item(item)->trigger();
        return rows;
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

TEST_F(LogonCommandsTest, AUserWithAnIssuedAndAPendingRowIsListedOnceByTheNewerRow)
{
    MakeIssuedWithPendingUpdate("abc");
    MakeIssuedWithPendingUpdate("xyz");
    // No user selected: the emergency codes' search then lists every user.
    window->findChild<QTableView*>("ListView_Users")->clearSelection();
    const QStringList expected{"abc/90", "xyz/90"};
    EXPECT_EQ(SearchedRows<TFormLogonFile>("MF_LogonFile"), expected);
    EXPECT_EQ(SearchedRows<TFormLogonPass>("MF_LogonPass"), expected);
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty()) << ui.service.MessageTexts().join(u'\n').toStdString();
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

#include "tests/app/main_window/open_window_fixture.h"

#include "app/ui/kav_edit.h"
#include "app/ui/user_list_view.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>

namespace kav::test {

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

void OpenWindowTest::SetUp()
{
    App();
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    platform::RegistryKey key;
    ASSERT_TRUE(platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
    ASSERT_TRUE(key.WriteString("DBFile", world.File("db/users.kvdb")));
    ASSERT_TRUE(key.WriteDword("ShowMaxCount", 1));
    window = std::make_unique<TFormStavoMain>();
    WhenModal([this](QWidget* init) {
        init->findChild<QCheckBox*>("Chk_WinPass40")->setChecked(winPass40);
        init->findChild<QPushButton*>("Btn_OK")->click();
        WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
    });
    window->show();
    ASSERT_TRUE(WaitUntil([this] { return window->DatabaseOpen() && !QApplication::activeModalWidget(); }))
        << ui.service.MessageTexts().join("|").toStdString();
    ui.service.Clear();
}

void OpenWindowTest::TearDown()
{
    if (window) {
        // No backup reminder at the close.
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        window.reset();
    }
    FreeAllKavDlls();
}

void OpenWindowTest::AddUser(const QString& name, const QString& serial, bool withStdArea)
{
    CommandCode = 201;
    gUserIssueStatus = issue_state::kNone;
    ClearCurrentUserRecords();
    gAreaTaskCodes.fill(300);
    if (withStdArea) {
        gAreaTaskCodes[0] = 301;
    }
    QString message;
    ASSERT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[static_cast<size_t>(area)], slot.update, slot.status, slot.auto_);
    }
    if (withStdArea) {
        SetStdAreaRow(201, gUserRow.areas[0].update == 1, 1, 0, QStringLiteral("Office"), QStringLiteral("S1"),
                      QStringLiteral("OP1"), QStringLiteral("20301231"), QStringLiteral("100000000"), false, message);
    }
    ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    ClearCurrentUserRecords();
    gAreaTaskCodes.fill(300);
}

void OpenWindowTest::MarkIssued(const QString& name)
{
    Exec(QStringLiteral("UPDATE user_tbl SET key_status=1 WHERE kav_username=:kav_username"), name);
}

void OpenWindowTest::Exec(const QString& sql, const QString& userName)
{
    QString message;
    const int rc = RunWriting(message, QString(), [&](SqliteDb& db, QString&) {
        return db.Exec(sql, userName.isEmpty() ? SqlParams() : SqlParams().Text(":kav_username", userName)) ? 0 : 9;
    });
    EXPECT_EQ(rc, 0) << sql.toStdString();
}

int64_t OpenWindowTest::Value(const QString& sql, const QString& userName)
{
    int64_t value = -1;
    QString message;
    const int rc = RunReading(message, [&](SqliteDb& db, QString&) {
        return db.QueryInt(sql, value, userName.isEmpty() ? SqlParams() : SqlParams().Text(":kav_username", userName))
                   ? 0
                   : 9;
    });
    EXPECT_EQ(rc, 0) << sql.toStdString();
    return value;
}

int OpenWindowTest::SearchAndSelect(const QString& name)
{
    window->findChild<KavEdit*>("Ed_UserName")->clear();
    window->findChild<KavEdit*>("Ed_SerialNo")->clear();
    window->Search();
    const int row = window->UserList().IndexOf(name);
    if (row >= 0) {
        auto* view = window->findChild<UserListView*>("ListView_Users");
        view->selectRow(row);
    }
    return row;
}

QStringList OpenWindowTest::ListedNames() const
{
    QStringList names;
    for (int i = 0; i < window->UserList().Count(); ++i) {
        names << window->UserList().Get(i).UserName();
    }
    return names;
}

}  // namespace kav::test

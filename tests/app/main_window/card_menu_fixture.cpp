/*
 * Drives the main window's card commands the way an operator would, against simulated devices and
 * a database that the test chooses. Start brings up the simulator, the login, one card and the
 * window; the other helpers then work on that window and its recorded messages. Commands that open
 * dialogs follow one pattern: a handler for the expected dialog is registered first, then the menu
 * item is triggered, and the handler fills the fields, presses the button and closes what is still
 * open. Results are read back from the messages, the register, the simulator's journal or the rows
 * of the list dialog.
 */
#include "tests/app/main_window/card_menu_fixture.h"

#include "app/ui/user_list_view.h"
#include "core/binding/kav_first.h"
#include "core/db/kav_db_area_names.h"
#include "core/users/kav_area_catalogue.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "remote/rovex_rules.h"
#include "remote/ui/check_list_view.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/main_window_open.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

namespace kav::test {

// An enabled item inside a disabled menu can't be reached, so the check climbs from the item
// through each menu that holds it, calling itself on that menu's own action until no menu is left.
// One disabled holder is enough to answer false, even if the item also sits in another menu that
// is enabled.
bool Offered(const QAction* item)
{
    if (!item->isEnabled()) {
        return false;
    }
    for (QObject* holder : item->associatedObjects()) {
        if (const auto* menu = qobject_cast<QMenu*>(holder)) {
            if (!menu->isEnabled() || !Offered(menu->menuAction())) {
                return false;
            }
        }
    }
    return true;
}

// With `opens` the window is opened on dbFile and start-up messages are cleared, so a test sees
// just its own. Without it the path goes to the registry, the window is built directly, and the
// messages of the attempt are kept for the test to examine; fixedIssuer is not used then.
void CardMenuTest::Start(const QString& dbFile, bool fixedIssuer, bool opens)
{
    App();
    m_resultDialog = std::make_unique<ResultDialogInstallation>();
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    LogInTestAdmin();
    m_serial = NewCard();
    {
        platform::RegistryKey key;
        ASSERT_TRUE(
            platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteDword("ShowMaxCount", 1));
    }
    if (opens) {
        window = OpenMainWindow(dbFile, 0, std::optional<bool>(fixedIssuer));
        ASSERT_NE(window, nullptr);
        ui.service.Clear();
        return;
    }
    {
        platform::RegistryKey key;
        ASSERT_TRUE(
            platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", dbFile));
    }
    window = std::make_unique<TFormStavoMain>();
    window->show();
    // Returns once the service has recorded its first event, so the caller can inspect how the
    // start ended.
    ASSERT_TRUE(WaitUntil([this] { return !ui.service.Events().empty(); }));
}

// The area name is written to the table and then the list is loaded again, because lookups such as
// the one in WriteOfficeList need Office in the list.
void CardMenuTest::StartOnNewDatabase(bool fixedIssuer)
{
    Start(world.File("db/users.kvdb"), fixedIssuer);
    ASSERT_TRUE(window->DatabaseOpen()) << ui.service.MessageTexts().join('|').toStdString();
    QString message;
    TKavAreaNameRow office;
    std::strcpy(office.areaname, "Office");
    ASSERT_EQ(UpdateAreaNameTable(office, 1, message), 0) << message.toStdString();
    ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
}

QString CardMenuTest::NewCard()
{
    char serial[17] = {};
    EXPECT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
    return QString::fromLatin1(serial);
}

QAction* CardMenuTest::Item(const char* name)
{
    QAction* item = window->Item(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
}

void CardMenuTest::Select(const QString& name)
{
    ASSERT_GE(SearchAndSelect(name), 0) << name.toStdString();
}

QString CardMenuTest::SelectedName() const
{
    const QModelIndexList rows = window->findChild<UserListView*>("ListView_Users")->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : window->UserList().Get(rows[0].row()).UserName();
}

// MAX folds several rows of the same name into one value, the highest state.
int64_t CardMenuTest::IssueState(const QString& name)
{
    return Value(QStringLiteral("SELECT MAX(issue_status) FROM user_tbl WHERE kav_username=:kav_username"), name);
}

QStringList CardMenuTest::Journal() const
{
    (void)KavSimFlushJournal();
    QStringList names;
    for (const QByteArray& line : ReadAll(world.DeviceDir() + "/journal.log").split('\n')) {
        if (!line.isEmpty()) {
            // The procedure is the second word: for "7 KavIcVerifyMVQ -> 6300" the text after the
            // first space is taken and cut at the next one, giving "KavIcVerifyMVQ".
            names << QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).section(' ', 0, 0);
        }
    }
    return names;
}

void CardMenuTest::IssueThroughMenu(const QString& name)
{
    Select(name);
    bool executed = false;
    WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
        // A fixed issuer password stands in its field already.
        for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) {
            if (auto* field = dialog->findChild<QLineEdit*>(edit); field->isEnabled()) {
                field->setText(kMenuIssuer);
            }
        }
        for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
        }
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        executed = true;
        // A refused run leaves the dialog open; closing it here lets the trigger return, and the
        // message check below then reports the refusal.
        if (dialog->isVisible()) {
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    ui.service.Clear();
    Item("MK_Issue")->trigger();
    ASSERT_TRUE(executed);
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"認証キーの発行処理が完了しました。"});
    ui.service.Clear();
}

// The item must be offered at the start, and both dialogs must appear. Whether the change
// succeeded is left to the caller, who reads the messages.
void CardMenuTest::RemotePassChange(const char* item)
{
    ASSERT_TRUE(Offered(Item(item))) << item;
    bool executed = false;
    bool remoteAsked = false;
    WhenModalOf("kav::TFormUpdatePass", [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("Ed_SPass")->setText(kMenuIssuer);
        for (const char* edit : {"Ed_NewSPass1", "Ed_NewSPass2"}) {
            if (auto* field = dialog->findChild<QLineEdit*>(edit); field->isEnabled()) {
                field->setText("issuer-02");
            }
        }
        for (const char* edit : {"Ed_NewHPass1", "Ed_NewHPass2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText("owner-002");
        }
        // Registered before Btn_Exec is clicked, since the second dialog opens while that click is
        // still being handled.
        WhenModalOf("kav::TFormRemote", [&](QWidget* remote) {
            remoteAsked = true;
            remote->findChild<QPushButton*>("Btn_OK")->click();
            if (remote->isVisible()) {  // refused: the messages tell why
                static_cast<QDialog*>(remote)->reject();
            }
        });
        ui.service.PushAnswer(MsgNo);
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        executed = true;
        static_cast<QDialog*>(dialog)->reject();
    });
    Item(item)->trigger();
    EXPECT_TRUE(executed);
    EXPECT_TRUE(remoteAsked);
}

// Messages left from earlier steps would fail the final check, so they have to be cleared before
// the call.
void CardMenuTest::SetLocalCheckFolder(const QString& folder)
{
    WhenModalOf("kav::TFormRemoteSettings", [&](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("RBtn_Local")->click();
        dialog->findChild<QLineEdit*>("Ed_ServerPath")->setText(folder);
        dialog->findChild<QPushButton*>("Btn_OK")->click();
    });
    Item("MR_CheckSettings")->trigger();
    ASSERT_TRUE(ui.service.MessageTexts().isEmpty()) << ui.service.MessageTexts().join('|').toStdString();
}

// Each name gets a new card and a register entry with the same serial, so list and register agree.
// Items are joined without quoting, so a name must not contain a comma.
QString CardMenuTest::WriteOfficeList(const QStringList& names)
{
    int32_t nameId = 0;
    QString subcode;
    int index = 0;
    FindAreaName(QStringLiteral("Office"), nameId, subcode, index);
    QStringList lines;
    for (const QString& name : names) {
        const QString serial = NewCard();
        RegisterOfficeUser(name, serial);
        QStringList items(kRovexLineItemCount);
        items[0] = serial;
        items[1] = name;
        const QStringList std1{"Office", subcode, "OP1", "20991231", "100000000", "0"};
        // Six values fill items 2 to 7, straight after serial and name.
        for (int i = 0; i < std1.size(); ++i) items[2 + i] = std1[i];
        for (int i = 47; i <= 50; ++i) items[i] = QStringLiteral("1");
        lines << items.join(u',');
    }
    const QString list = world.File("list.csv");
    EXPECT_TRUE(WriteAll(list, lines.join("\r\n").toLatin1() + "\r\n"));
    return list;
}

// Maps the first column of each row to its fourth after the run; where first columns repeat, the
// last row wins. The map stays empty if the dialog does not appear.
std::map<QString, QString> CardMenuTest::RunListPass(const QString& list, const QString& selected)
{
    std::map<QString, QString> rows;
    WhenModalOf("kav::TFormRovex", [&](QWidget* dialog) {
        ui.service.PushFile(list);
        dialog->findChild<QAction*>("MF_FileOpen_Issue")->trigger();
        for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) dialog->findChild<QLineEdit*>(edit)->setText(kMenuIssuer);
        for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
        ui.service.PushAnswer(MsgNo);
        dialog->findChild<QPushButton*>("Btn_KeyUpdate")->click();
        EXPECT_TRUE(dialog->isEnabled());
        auto* view = dialog->findChild<CheckListView*>("ListView_Rovex");
        // The rows are copied out before the dialog is closed, while its view is still there to
        // read.
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            rows[view->model()->index(r, 0).data().toString()] = view->model()->index(r, 3).data().toString();
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    ui.service.Clear();
    Select(selected);
    Item("MR_RovexImport")->trigger();
    return rows;
}

}  // namespace kav::test

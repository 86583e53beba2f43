// Every item of the main window's menus as the administrator reaches it:
// which items each state of the program offers and what an offered item
// opens or does; then the user and card commands run end to end through
// their items, on a database of their own and the simulated card system.
#include "app/ui/kav_edit.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/user_list_view.h"
#include "card/records/kav_card_progress.h"
#include "card/remote_file/kav_remote_write.h"
#include "card/ui/card_progress_form.h"
#include "card/ui/result_form.h"
#include "core/binding/kav_first.h"
#include "core/db/kav_db_area_names.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "remote/remote_check.h"
#include "remote/ui/remote_check_form.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/main_window_open.h"
#include "tests/app/main_window/card_menu_fixture.h"
#include "tests/support/qstring_print.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace kav::test {
namespace {

// Records each modal dialog shown while it lives, by class, and cancels it.
class DialogCloser {
public:
    // Polls every 5 ms. The timer also fires inside the nested event loop of a modal dialog, which
    // is how the closer can act while the code that opened the dialog is blocked. It runs until
    // the closer is destroyed, so a second dialog that follows the first is met as well. Class
    // names are stored without their namespace: "kav::TFormDelete" becomes "TFormDelete", the form
    // used in kItems.
    DialogCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null both when nothing is modal and when the modal widget is no
            // QDialog, so one test covers both. A dialog that stays open after reject() is
            // recorded again at the next tick.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible()) {
                m_shown << QString::fromLatin1(dialog->metaObject()->className()).remove(QStringLiteral("kav::"));
                dialog->reject();
            }
        });
        m_timer.start();
    }
    const QStringList& Shown() const { return m_shown; }

private:
    QTimer m_timer;
    QStringList m_shown;
};

// The states in which the menus are looked at: the columns of the table.
enum State {
    NoDb,          // no database open
    Open,          // a database open, users listed, none selected
    NewUser,       // a never-issued user without serial selected
    SerialUser,    // a never-issued user with a serial (a spare card) selected
    Issued,        // an issued user selected
    IssuedRemote,  // the same with "リモートで更新する(&R)" checked
    Pending,       // a user whose remote update is pending selected
    FixedIssuer,   // an issued user on a database with a fixed issuer password
    kStateCount
};

struct ItemCase {
    // The object name of the action. An item may have more than one row, each chosen in another
    // state, as MK_PassChange_S is in Issued and in Pending. CheckState() checks the offers of
    // each row, so the rows of one item must carry the same string.
    const char* item;
    // Indexed by State, one character for each value below kStateCount. In "--+-----" the '+' is
    // at index 2, so the item is offered for NewUser alone. A new state needs a character at its
    // place in each row.
    const char* offered;  // per state: '+' the item can be chosen, '-' not
    State chosenIn;       // the state in which the item is chosen
    // What choosing it shows: a dialog's class, part of a message or of a file
    // chooser's filter; or "toggles" / "checks" for check items, "selects:"
    // and the user the list selects, "journal:" and a card library's call,
    // "closes" for the window closing.
    const char* outcome;
};

// clang-format off
const ItemCase kItems[] = {
    {"MF_LogSettings",         "++++++++", NoDb,         "発行データベースファイル (*.kvdb)"},
    {"MF_CSV_Def",             "-+++++++", Open,         "発行データファイル(*.csv)"},
    {"MF_CSV_All",             "-+++++++", Open,         "発行データファイル(*.csv)"},
    {"MF_ListExport",          "-+++++++", Open,         "(*.csv)"},
    {"MF_LogonFile",           "-+++++++", Open,         "TFormLogonFile"},
    {"MF_LogonPass",           "++++++++", NoDb,         "TFormLogonPass"},
    {"MK_KeyNameFile",         "++++++++", NoDb,         "TFormKeyName"},
    {"MU_UserNew",             "-+++++++", Open,         "TFormProperty"},
    {"MU_ChangeUserName",      "--++++++", NewUser,      "TFormChgKavName"},
    {"MU_Update",              "--+-----", NewUser,      "TFormProperty"},
    {"MU_Show",                "--++++++", Issued,       "TFormProperty"},
    {"MU_Delete",              "--++++++", NewUser,      "削除してよろしいですか？"},
    {"MU_MultiDelete",         "-+++++++", Open,         "TFormDelete"},
    {"MU_Copy",                "--++++++", Issued,       "TFormProperty"},
    {"MU_Import",              "-+++++++", Open,         "発行データ インポートファイル(*.csv)"},
    {"MU_Merge",               "-+++++++", Open,         "発行データ マージファイル(*.csv)"},
    {"MK_Issue",               "--++++++", Issued,       "TFormProperty"},
    {"MK_PassChange_S",        "----+++-", Issued,       "TFormUpdatePass"},
    {"MK_PassChange_S",        "----+++-", Pending,      "リモート更新が完了していないためパスワードを変更できません。"},
    {"MK_PassChange_H",        "----++++", FixedIssuer,  "TFormUpdatePass"},
    {"MK_SpareCard",           "--+-----", NewUser,      "発行情報が設定されているデータで予備の認証キーを登録することはできません。"},
    {"MK_Find",                "-+++++++", Open,         "selects:issued"},
    {"C1",                     "-+++++++", Open,         "TFormContinue"},
    {"MK_AreaName",            "-+++++++", Open,         "TFormAreaName"},
    {"MK_Read",                "-+++++++", Open,         "TFormKeyRead"},
    {"MK_WriteToKey",          "--++++++", Issued,       "書き出し発行では"},
    {"MK_ShowDFINF1",          "-+++++++", Open,         "TFormShowDFINF1"},
    {"MK_Invalid",             "-----+--", IssuedRemote, "TFormProperty"},
    {"MR_RemoteOn",            "-+++++++", Open,         "toggles"},
    {"MR_RovexImport",         "-----+--", IssuedRemote, "TFormRovex"},
    {"MR_CheckSettings",       "-+++++++", Open,         "TFormRemoteSettings"},
    {"MR_MultiCheck",          "-+++++++", Pending,      "TFormRemoteCheck"},
    {"MR_MultiDelete",         "-+++++++", Open,         "リモート更新データがありません。"},
    {"MS_ShowCount_All",       "++++++++", NoDb,         "checks"},
    {"MS_ShowCount_Limit",     "++++++++", NoDb,         "checks"},
    {"MS_UpdateListOnlyPress", "++++++++", NoDb,         "toggles"},
    {"MS_ShowDBName",          "++++++++", NoDb,         "toggles"},
    {"MS_NoBackUpMsg",         "++++++++", NoDb,         "toggles"},
    {"MS_ShowPass",            "++++++++", NoDb,         "toggles"},
    {"MO_SelectKeyDevice",     "++++++++", NoDb,         "journal:KavICCardRWSelect"},
    {"MO_Settings",            "++++++++", Open,         "TFormSettings"},
    {"MO_Version",             "++++++++", NoDb,         "TFormVersion"},
    {"MF_Exit",                "++++++++", NoDb,         "closes"},
};
// clang-format on

class MenuItemsTest : public CardMenuTest {
protected:
    // Chooses the item and says what the administrator saw.
    QStringList Choose(const ItemCase& c)
    {
        QAction* item = Item(c.item);
        const QString outcome = QString::fromUtf8(c.outcome);
        // Check items are judged by their check mark alone. A "toggles" item is triggered twice,
        // so that the rows after it find the option unchanged. A "checks" item has to be checked
        // afterwards, whatever it was before, and is left that way.
        if (outcome == "toggles" || outcome == "checks") {
            const bool before = item->isChecked();
            item->trigger();
            const bool after = item->isChecked();
            if (outcome == "toggles") {
                item->trigger();  // as it was
            }
            // The words for a failure, "stays" and "unchecked", do not contain the expected
            // outcome, so the substring search in CheckState() cannot take them for a success.
            return {outcome == "toggles" ? (after != before ? "toggles" : "stays")
                                         : (after ? "checks" : "unchecked")};
        }
        if (outcome == "closes") {
            item->trigger();
            return {window->isVisible() ? "stays open" : "closes"};
        }
        // Empties the recorded messages and the simulator's journal, so that what is collected
        // below belongs to this item.
        ui.service.Clear();
        (void)KavSimClearJournal();
        QStringList seen;
        {
            // The closer has to exist before trigger(), which does not return from a modal dialog
            // until something closes it. Its list is copied before the block ends and the closer
            // goes.
            DialogCloser closer;
            item->trigger();
            seen << closer.Shown();
        }
        // Message boxes count with their text and file choosers with their filter, the two forms
        // the table uses. Events of other kinds are passed over.
        for (const RecordingUiService::Event& event : ui.service.Events()) {
            if (event.kind == RecordingUiService::Event::Message) {
                seen << event.message.text;
            } else if (event.kind == RecordingUiService::Event::File) {
                seen << event.file.filter;
            }
        }
        // Read after the command has finished. MK_Find is chosen in the Open state with nothing
        // selected, so "selects:issued" can only come from the command itself, by way of the card
        // in the reader.
        if (outcome.startsWith("selects:")) {
            seen << "selects:" + SelectedName();
        }
        if (outcome.startsWith("journal:")) {
            for (const QString& call : Journal()) {
                seen << "journal:" + call;
            }
        }
        return seen;
    }

    // Looks at every item in the state and chooses those that are chosen in
    // it, each with the state's user selected (a command's list reload drops
    // the selection).
    void CheckState(State state, const QString& user = QString())
    {
        SCOPED_TRACE(testing::Message() << "state " << int(state));
        // Handles what the last selection or command may have left in the queue before the offers
        // are read.
        QApplication::processEvents();
        // The whole table is compared before any item is chosen, because a command may change the
        // selection on which the offers depend.
        for (const ItemCase& c : kItems) {
            EXPECT_EQ(Offered(Item(c.item)), c.offered[state] == '+') << c.item;
        }
        for (const ItemCase& c : kItems) {
            // The exit item would close the window in the middle of the loop. WithoutADatabase
            // chooses it separately, as its last step.
            if (c.chosenIn != state || std::strcmp(c.outcome, "closes") == 0) {
                continue;
            }
            // No user means that nothing is selected, as the NoDb and Open states need. The
            // selection is made again for each item, not once for the loop.
            if (user.isEmpty()) {
                window->findChild<UserListView*>("ListView_Users")->clearSelection();
            } else {
                Select(user);
            }
            // A row whose own column says '-' for the state it is chosen in stops here under the
            // item's name, and not later with an empty list of what it showed.
            ASSERT_TRUE(Offered(Item(c.item))) << c.item;
            const QStringList seen = Choose(c);
            const QString expected = QString::fromUtf8(c.outcome);
            // One hit is enough, since a command may show more than one thing. Searching for a
            // substring lets the table give just part of a message or of a filter.
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                                    [&expected](const QString& s) { return s.contains(expected); }))
                << c.item << " showed: " << seen.join(" | ").toStdString();
            QApplication::processEvents();
        }
    }

};

TEST_F(MenuItemsTest, TheTableNamesEveryItemOfTheMenus)
{
    StartOnNewDatabase();
    QSet<QString> listed;
    for (const ItemCase& c : kItems) {
        listed << QString::fromLatin1(c.item);
        // CheckState() indexes the string by state without looking at its length, so a string of
        // fewer than eight characters must be caught here.
        EXPECT_EQ(std::strlen(c.offered), std::size_t(kStateCount)) << c.item;
    }
    for (const QAction* action : window->menuBar()->findChildren<QAction*>()) {
        // Left out are actions without a name, the actions that merely open a submenu, separators
        // and the column choosers. Anything else found in the menu bar needs a row in kItems, so a
        // new menu item fails this test until its row is added.
        if (!action->objectName().isEmpty() && !action->menu() && !action->isSeparator() &&
            !action->objectName().startsWith("MC_Column")) {
            EXPECT_TRUE(listed.contains(action->objectName())) << action->objectName().toStdString();
        }
    }
}

TEST_F(MenuItemsTest, WithoutADatabase)
{
    // A file where the database's folder would be: the folder cannot be made.
    ASSERT_TRUE(WriteAll(world.File("blocked"), "x"));
    Start(world.File("blocked/users.kvdb"), false, false);
    ASSERT_FALSE(window->DatabaseOpen());
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"発行データベースファイルの保存用フォルダを作成できません。"});
    CheckState(NoDb);
    // Last: the exit item closes the window.
    EXPECT_EQ(Choose({"MF_Exit", "", NoDb, "closes"}), QStringList{"closes"});
}

TEST_F(MenuItemsTest, WithADatabaseByTheSelectedUser)
{
    // One database serves six states in turn, so their order matters: the commands chosen in one
    // state must leave the users as the next one needs them. Pending comes last because the remote
    // change alters the issue state of "issued".
    StartOnNewDatabase();
    RegisterOfficeUser("issued");
    RegisterOfficeUser("new");
    // The serial is what sets this user apart from "new". In the table the NewUser and SerialUser
    // columns differ in two items, MU_Update and MK_SpareCard, neither of which is offered once
    // there is a serial.
    AddUser("spare", "00000000000000AB");
    IssueThroughMenu("issued");
    // The cards of the never-issued users' commands: another blank one.
    const QString blank = NewCard();

    // The search fills the list and the selection is then cleared, as the Open state means users
    // listed with none selected.
    SearchAndSelect(QString());
    window->findChild<UserListView*>("ListView_Users")->clearSelection();
    // Puts the card of "issued" back in place of the blank one, since MK_Find must lead to that
    // user in the Open state.
    ASSERT_EQ(KavSimInsertCard(m_serial.toLatin1().constData()), KAV_SIM_OK);
    CheckState(Open);

    ASSERT_EQ(KavSimInsertCard(blank.toLatin1().constData()), KAV_SIM_OK);
    Select("new");
    CheckState(NewUser, "new");
    Select("spare");
    CheckState(SerialUser, "spare");

    ASSERT_EQ(KavSimInsertCard(m_serial.toLatin1().constData()), KAV_SIM_OK);
    Select("issued");
    CheckState(Issued, "issued");
    // Remote mode stays on through the IssuedRemote checks and the password change that follows
    // them.
    Item("MR_RemoteOn")->trigger();
    Select("issued");
    CheckState(IssuedRemote, "issued");

    // A command's list reload drops the selection.
    Select("issued");
    ui.service.Clear();
    // Changing the owner password in remote mode is what turns "issued" into a user with a pending
    // update.
    RemotePassChange("MK_PassChange_H");
    // Takes remote mode off before the Pending checks. In that column MK_Invalid and
    // MR_RovexImport are '-', while IssuedRemote offers both.
    Item("MR_RemoteOn")->trigger();
    ASSERT_EQ(IssueState("issued"), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
    Select("issued");
    CheckState(Pending, "issued");
}

TEST_F(MenuItemsTest, WithAFixedIssuerPassword)
{
    // Asks for the fixed issuer password in the initial settings. The FixedIssuer column differs
    // from Issued in one item: MK_PassChange_S is not offered, while the owner's MK_PassChange_H
    // still is.
    StartOnNewDatabase(true);
    RegisterOfficeUser("issued");
    IssueThroughMenu("issued");
    Select("issued");
    CheckState(FixedIssuer, "issued");
}

TEST_F(MenuItemsTest, CopyGetsAreaRowsOfItsOwnAndUpdatingItLeavesTheSourceAlone)
{
    StartOnNewDatabase();
    RegisterOfficeUser("source");
    Select("source");
    // The handler is registered before trigger(), which blocks in the dialog until the handler has
    // closed it.
    WhenModalOf("kav::TFormProperty", [](QWidget* dialog) {
        dialog->findChild<KavEdit*>("Ed_KavUserName")->setText("copy");
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        static_cast<QDialog*>(dialog)->reject();  // a copy leaves the dialog open
    });
    Item("MU_Copy")->trigger();
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"Kavユーザーデータを作成しました。"});
    // These columns link a user to a row in std_tbl and one in logon_tbl, as the joins below show.
    // Equal values would mean that both users share a row, and an update of the copy would then
    // change the source too.
    for (const char* column : {"std1_auto", "logon_auto"}) {
        const QString sql = QStringLiteral("SELECT %1 FROM user_tbl WHERE kav_username=:kav_username").arg(column);
        EXPECT_NE(Value(sql, "copy"), 0) << column;
        EXPECT_NE(Value(sql, "copy"), Value(sql, "source")) << column;
    }
    // Two users and two rows in each table: none is shared and none is left over.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM std_tbl"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM logon_tbl"), 2);

    Select("copy");
    ui.service.Clear();
    WhenModalOf("kav::TFormProperty", [](QWidget* dialog) {
        dialog->findChild<KavEdit*>("Ed_StdOpId1")->setText("OP9");
        dialog->findChild<KavEdit*>("Ed_LogonUserName")->setText("jiro");
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        // The dialog may have closed itself after the update. If it is still up, for instance
        // because the input was refused, rejecting it lets trigger() return and the test fail on
        // the messages.
        if (dialog->isVisible()) {
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    Item("MU_Update")->trigger();
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"Kavユーザーデータを更新しました。"});
    // Counts rows instead of reading the value: 1 means that the row linked to this user holds the
    // id, 0 that it does not. The user name is bound as a parameter, while the id is a literal of
    // this test placed in the SQL text.
    const auto operatorId = [this](const QString& user, const char* id) {
        return Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl JOIN user_tbl ON std_auto=std1_auto "
                                    "WHERE kav_username=:kav_username AND operator_id='%1'")
                         .arg(id),
                     user);
    };
    const auto logonUser = [this](const QString& user, const char* name) {
        return Value(QStringLiteral("SELECT COUNT(*) FROM logon_tbl JOIN user_tbl ON logon_tbl.logon_auto="
                                    "user_tbl.logon_auto WHERE kav_username=:kav_username AND username='%1'")
                         .arg(name),
                     user);
    };
    EXPECT_EQ(operatorId("source", "OP1"), 1);
    EXPECT_EQ(logonUser("source", "taro"), 1);
    EXPECT_EQ(operatorId("copy", "OP9"), 1);
    EXPECT_EQ(logonUser("copy", "jiro"), 1);
}

TEST_F(MenuItemsTest, RemotePasswordChangesWriteTheirFileAndLeaveTheUserPending)
{
    StartOnNewDatabase();
    for (const char* item : {"MK_PassChange_S", "MK_PassChange_H"}) {
        SCOPED_TRACE(item);
        // The last letter of the item keeps the two rounds apart: "userS" for the issuer password
        // and "userH" for the owner password.
        const QString user = "user" + QString::fromLatin1(item).right(1);
        RegisterOfficeUser(user);
        IssueThroughMenu(user);
        NewCard();  // the remote change reads no card
        Item("MR_RemoteOn")->trigger();
        Select(user);
        // The command leaves the path of its file in this global. Emptying it first keeps the path
        // of the round before from satisfying the checks below.
        gRemoteFilePath.clear();
        ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
        RemotePassChange(item);
        const QStringList texts = ui.service.MessageTexts();
        ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
        // The expected prefix is built with the path, so an empty path would still match here; the
        // check for the file on the next line is what would then fail.
        EXPECT_TRUE(texts[0].startsWith("リモート更新ファイルを作成しました。\r\n\r\n" + gRemoteFilePath)) << texts[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(gRemoteFilePath)) << gRemoteFilePath.toStdString();
        EXPECT_EQ(IssueState(user), issue_state::kPending);
        // Calls to the card carry "KavIc" in their names, as KavIcWriteFormatInfo does. The
        // journal was cleared after the issue, which needs the card, so an empty result means that
        // the remote change left the card alone.
        EXPECT_TRUE(Journal().filter("KavIc").isEmpty()) << Journal().join(' ').toStdString();
        // Back to normal mode, as the next round first issues its user on a card in the reader.
        Item("MR_RemoteOn")->trigger();
        ui.service.Clear();
    }
}

// A single remote command first settles what a killed list pass left: the
// file of a user stored as pending gets its name, a temporary without a row
// is removed, and the command says so before its own file's message.
TEST_F(MenuItemsTest, SingleRemoteCommandsFinishWhatAKilledPassLeft)
{
    StartOnNewDatabase();
    const auto passChange = [&] { RemotePassChange("MK_PassChange_H"); };
    // Runs MK_Issue in remote mode: asks for an update of each area that allows one, enters both
    // password pairs and accepts the TFormRemote dialog that opens out of the issue dialog.
    const auto remoteIssue = [&] {
        bool remoteAsked = false;
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            for (QComboBox* combo : dialog->findChildren<QComboBox*>(QRegularExpression("^Comb_Task"))) {
                // findText() gives -1 for a combo box without the update entry, which is then left
                // as it is. setCurrentIndex() does not emit activated(), which a choice by hand
                // would, so the signal is sent explicitly.
                if (const int index = combo->findText(QStringLiteral("更新")); index >= 0) {
                    combo->setCurrentIndex(index);
                    emit combo->activated(index);
                }
            }
            for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) {
                dialog->findChild<QLineEdit*>(edit)->setText(kMenuIssuer);
            }
            for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) {
                dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
            }
            // Registered before Btn_Exec is clicked, because this dialog opens within that click.
            WhenModalOf("kav::TFormRemote", [&](QWidget* remote) {
                remoteAsked = true;
                remote->findChild<QPushButton*>("Btn_OK")->click();
                if (remote->isVisible()) {
                    static_cast<QDialog*>(remote)->reject();
                }
            });
            // The answer is queued ahead of the click, since a question asked during it is
            // answered from the recorder.
            ui.service.PushAnswer(MsgNo);
            dialog->findChild<QPushButton*>("Btn_Exec")->click();
            if (dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        Item("MK_Issue")->trigger();
        // A remote dialog that never came would leave its handler unused and otherwise go
        // unnoticed.
        EXPECT_TRUE(remoteAsked);
    };
    // Both single commands, password change and issue, must settle the leftovers alike, so they
    // share one set of checks.
    const std::pair<const char*, std::function<void()>> routes[] = {{"pass", passChange}, {"issue", remoteIssue}};
    for (const auto& [name, run] : routes) {
        SCOPED_TRACE(name);
        const QString stored = QStringLiteral("stored_%1").arg(name);
        const QString target = QStringLiteral("target_%1").arg(name);
        // Two issued users: "stored" is the one whose file the interrupted pass left behind,
        // "target" the one the new command is for.
        for (const QString& user : {stored, target}) {
            RegisterOfficeUser(user);
            IssueThroughMenu(user);
            NewCard();  // the next user's; the remote commands read none
        }
        Item("MR_RemoteOn")->trigger();
        Select(stored);
        gRemoteFilePath.clear();
        // An ordinary remote change produces a matching pair of database row and file. Just the
        // file's name is then altered to stand for the interruption.
        RemotePassChange("MK_PassChange_H");
        ASSERT_EQ(IssueState(stored), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
        const QString storedFile = gRemoteFilePath;
        // Read before the renaming, to be compared with the finished file at the end.
        const QByteArray content = ReadAll(storedFile);
        // The stored user's file as a kill after the commit left it, and one of a pass that never committed.
        ASSERT_TRUE(QFile::rename(storedFile, storedFile + ".0123456789abcdef.uncommitted"));
        // Built like the leftover above: the final name, sixteen hex digits and ".uncommitted", in
        // the same folder. No user "nobody" is registered, so this file has no pending row and
        // must be removed and not completed.
        const QString stray = QFileInfo(storedFile).dir().filePath(
            "KD-nobody-00000000000000CC-20300101(20300101-20300107).dat.fedcba9876543210.uncommitted");
        ASSERT_TRUE(WriteAll(stray, "x"));

        Select(target);
        ui.service.Clear();
        // Cleared again, as it still holds the path of the stored user's file.
        gRemoteFilePath.clear();
        run();
        const QStringList texts = ui.service.MessageTexts();
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_EQ(texts[0],
                  "前回中断されたリモート更新ファイルの作成で登録済みだったリモート更新ファイル1件の作成を完了しました。\r\n"
                  "前回中断されたリモート更新ファイルの作成で残っていた一時ファイルを1件削除しました。");
        EXPECT_TRUE(texts[1].startsWith("リモート更新ファイルを作成しました。\r\n\r\n" + gRemoteFilePath)) << texts[1].toStdString();
        // The file is back under its first name with the same bytes. The update of the stored user
        // can be delivered as it was made.
        EXPECT_EQ(ReadAll(storedFile), content);
        EXPECT_FALSE(QFileInfo::exists(stray));
        EXPECT_TRUE(QFileInfo::exists(gRemoteFilePath)) << gRemoteFilePath.toStdString();
        EXPECT_EQ(IssueState(target), issue_state::kPending);
        // Remote mode goes off again, because the next route starts by issuing its users on cards.
        Item("MR_RemoteOn")->trigger();
        ui.service.Clear();
    }
}

// Stand-alone, cancelling still looks into the configured check folder: an
// update that the user's PC has applied already is not cancelled.
TEST_F(MenuItemsTest, StandAloneCancelLeavesAnUpdateWhoseStatusFileIsThere)
{
    {
        platform::RegistryKey key;
        ASSERT_TRUE(platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options",
                                                   platform::kKeyWrite, &key));
        // Set before the window is started, so the option is in place whenever the program first
        // reads it.
        ASSERT_TRUE(key.WriteDword("RemoteStandAlone", 1));
    }
    StartOnNewDatabase();
    const QString check = world.File("check");
    ASSERT_TRUE(QDir().mkpath(check));
    SetLocalCheckFolder(check);

    RegisterOfficeUser("applied");
    IssueThroughMenu("applied");
    NewCard();  // the remote change reads no card
    Item("MR_RemoteOn")->trigger();
    Select("applied");
    gRemoteFilePath.clear();
    RemotePassChange("MK_PassChange_H");
    Item("MR_RemoteOn")->trigger();
    ASSERT_EQ(IssueState("applied"), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
    // The user's PC applied the file and left its status file.
    const QString status = QDir(check).filePath(QFileInfo(gRemoteFilePath).completeBaseName() + ".log");
    ASSERT_TRUE(WriteAll(status, QByteArray(291, '\x5a')));

    // Runs the cancel command once over the listed rows and returns the status text of the first
    // row, which belongs to the single pending user. The text is read after Btn_Exec and before
    // the dialog is closed.
    const auto cancel = [&] {
        QString outcome;
        WhenModalOf("kav::TFormRemoteCheck", [&](QWidget* dialog) {
            dialog->findChild<QPushButton*>("Btn_SelectAll")->click();
            ui.service.PushAnswer(MsgOk);
            dialog->findChild<QPushButton*>("Btn_Exec")->click();
            outcome = static_cast<TFormRemoteCheck*>(dialog)->Rows().Get(0).FDataStatus;
            static_cast<QDialog*>(dialog)->reject();
        });
        // Cleared before trigger() and not after it, so that the messages of this run are still
        // there for the caller.
        ui.service.Clear();
        Item("MR_MultiDelete")->trigger();
        return outcome;
    };
    EXPECT_EQ(cancel(), remote_text::kAlreadyRun);
    // The second message of the run. value() gives an empty string for an index that is not there,
    // so a missing message fails the comparison and does not break off the program.
    EXPECT_EQ(ui.service.MessageTexts().value(1), CancelOutcomeText(2)) << ui.service.MessageTexts().join('|').toStdString();
    EXPECT_EQ(IssueState("applied"), issue_state::kPending);
    EXPECT_TRUE(QFile::exists(status));

    // Without a status file the update is cancelled.
    ASSERT_TRUE(QFile::remove(status));
    // The same user can be tried again because the first attempt left the update pending.
    EXPECT_EQ(cancel(), remote_text::kCancelled);
    EXPECT_NE(IssueState("applied"), issue_state::kPending);
}

TEST_F(MenuItemsTest, SpareCardRegistersTheCardsSerialOnlyForAUserWithoutData)
{
    StartOnNewDatabase();
    RegisterOfficeUser("withdata");
    AddUser("spare");
    Select("withdata");
    Item("MK_SpareCard")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList{"発行情報が設定されているデータで予備の認証キーを登録することはできません。"});

    ui.service.Clear();
    // The row is kept to read the list again after the command without a new search, which shows
    // that the list itself was updated.
    const int row = SearchAndSelect("spare");
    Item("MK_SpareCard")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"シリアル番号の登録のみ行いました。"});
    EXPECT_EQ(window->UserList().Get(row).SerialNo(), m_serial);
    // With its serial the user has gone from the NewUser to the SerialUser column of the table,
    // where both items are '-'.
    EXPECT_FALSE(Offered(Item("MK_SpareCard")));
    EXPECT_FALSE(Offered(Item("MU_Update")));
    // The database holds it: a fresh search shows the serial.
    EXPECT_EQ(window->UserList().Get(SearchAndSelect("spare")).SerialNo(), m_serial);
}

// The paste of Ctrl+V into an edit, as the keyboard sends it.
void PasteInto(QWidget* edit)
{
    // The event is delivered directly and handled before sendEvent() returns, so the text can be
    // checked right afterwards. The press alone is enough, as a line edit acts on it and not on
    // the release.
    edit->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(edit, &press);
}

// Sends Ctrl with the given key. Unlike PasteInto() it leaves the focus alone; the event goes to
// this edit whichever widget has the focus.
void KeyInto(QWidget* edit, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(edit, &press);
}

TEST_F(MenuItemsTest, PasteFillsEachEmptyHalfWidthFieldAndTheWindowsPasswordNeverLeavesIt)
{
    StartOnNewDatabase();
    RegisterOfficeUser("alice");
    Select("alice");
    // Becomes true at the end of the handler, so the test cannot pass when the dialog never
    // opened.
    bool checked = false;
    WhenModalOf("kav::TFormProperty", [&checked](QWidget* dialog) {
        // Areas 2 to 4 are set to be issued because the loop below needs their operator fields,
        // Ed_StdOpId2 to Ed_StdOpId4, to be editable. The activated() signal is emitted by hand,
        // as setCurrentIndex() does not send it.
        for (int n = 2; n <= 4; ++n) {
            auto* task = dialog->findChild<QComboBox*>(QStringLiteral("Comb_TaskStdArea%1").arg(n));
            const int issue = task->findText("発行");
            ASSERT_GE(issue, 0);
            task->setCurrentIndex(issue);
            emit task->activated(issue);
        }
        dialog->findChild<QRadioButton*>("RBtn_WinPassAuto")->click();
        for (const char* name : {"Ed_PassS1", "Ed_PassS2", "Ed_PassH1", "Ed_PassH2", "Ed_StdOpId1", "Ed_StdOpId2",
                                 "Ed_StdOpId3", "Ed_StdOpId4", "Ed_LogonGroupFunc", "Ed_LogonExtCode"}) {
            auto* edit = dialog->findChild<KavEdit*>(name);
            EXPECT_TRUE(edit->isEnabled() && !edit->isReadOnly()) << name;
            // Each field starts empty, so the comparison shows exactly what the paste brought in.
            edit->clear();
            QApplication::clipboard()->setText("1001");
            PasteInto(edit);
            EXPECT_EQ(edit->text(), "1001") << name;
        }
        // An ordinary field copies what is selected.
        auto* operatorId = dialog->findChild<KavEdit*>("Ed_StdOpId1");
        operatorId->selectAll();
        // Emptied first, so that the "1001" found afterwards comes from the field and not from the
        // pastes before.
        QApplication::clipboard()->clear();
        KeyInto(operatorId, Qt::Key_C);
        EXPECT_EQ(QApplication::clipboard()->text(), "1001");

        dialog->findChild<QRadioButton*>("RBtn_WinPassByHand")->click();
        auto* windowsPass = dialog->findChild<KavEdit*>("Ed_WindowsPass");
        windowsPass->clear();
        QApplication::clipboard()->setText("Win-Pass1");
        PasteInto(windowsPass);
        // "Win-Pass1" has nine characters, so the whole text went in.
        EXPECT_EQ(windowsPass->text().size(), 9);
        // An undo history would hold the password and could bring it back after it was removed.
        EXPECT_FALSE(windowsPass->isUndoAvailable());
        // Neither copy nor cut hands the password on; cut removes it.
        windowsPass->selectAll();
        // The clipboard still holds the text that was pasted. It must be empty afterwards, so a
        // copy that simply did nothing would fail.
        KeyInto(windowsPass, Qt::Key_C);
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        // A different text is put in first, so that a cut has to empty the clipboard and not
        // merely leave it alone.
        QApplication::clipboard()->setText("other");
        KeyInto(windowsPass, Qt::Key_X);
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        EXPECT_TRUE(windowsPass->text().isEmpty());
        EXPECT_FALSE(windowsPass->isUndoAvailable());
        // Nor do the copy and cut of the field's own menu.
        QApplication::clipboard()->setText("Win-Pass2");
        PasteInto(windowsPass);
        windowsPass->selectAll();
        QApplication::clipboard()->setText("other");
        // The copy leaves the text and its selection in the field, so the cut after it still has
        // something to remove.
        EXPECT_TRUE(ChooseEditMenuItem(windowsPass, "&Copy"));
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        QApplication::clipboard()->setText("other");
        EXPECT_TRUE(ChooseEditMenuItem(windowsPass, "Cu&t"));
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        EXPECT_TRUE(windowsPass->text().isEmpty());
        checked = true;
        static_cast<QDialog*>(dialog)->reject();
    });
    Item("MK_Issue")->trigger();
    EXPECT_TRUE(checked);
}

TEST_F(MenuItemsTest, ContinuousIssueWithAFailingRecordWriteRegistersWhatTheCardHolds)
{
    StartOnNewDatabase();
    RegisterOfficeUser("alice");
    // Makes the writing of the format information fail during the issue. By then the card already
    // holds areas, so the user has to be registered although the command ends in an error.
    ASSERT_EQ(KavSimInject("KavIcWriteFormatInfo", 1, "6581"), KAV_SIM_OK);
    bool issued = false;
    WhenModalOf("kav::TFormContinue", [&issued](QWidget* dialog) {
        for (const char* edit : {"Ed_SPass1", "Ed_SPass2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(kMenuIssuer);
        }
        for (const char* edit : {"Ed_HPass1", "Ed_HPass2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
        }
        dialog->findChild<QPushButton*>("Btn_Issue")->click();
        // Says that the click was made and has returned, not that the issue succeeded.
        issued = true;
        static_cast<QDialog*>(dialog)->reject();
    });
    Item("C1")->trigger();
    ASSERT_TRUE(issued);
    const QStringList texts = ui.service.MessageTexts();
    // The prompt for the card and then the error. The error names the user and the serial number,
    // so the administrator can tell which card is concerned.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], "alice の発行を行います。認証キーを挿入してOKを押してください。");
    EXPECT_TRUE(texts[1].contains("Kavユーザー名 : alice")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("シリアル番号 : " + m_serial)) << texts[1].toStdString();
    EXPECT_EQ(ui.service.Messages()[1].icon, MsgIcon::Error);
    // The register shows the areas the card now holds.
    EXPECT_EQ(IssueState("alice"), issue_state::kIssued);
    // The serial comes from a new search, so it was stored and is not just shown in the list.
    EXPECT_EQ(window->UserList().Get(SearchAndSelect("alice")).SerialNo(), m_serial);
}

TEST_F(MenuItemsTest, CardStatusShowsTheStateOfEachArea)
{
    StartOnNewDatabase();
    RegisterOfficeUser("alice");
    IssueThroughMenu("alice");
    QStringList shown;
    WhenModalOf("kav::TFormShowDFINF1", [&shown](QWidget* dialog) {
        // As a user sees it: the texts set as it showed laid out first.
        QApplication::processEvents();
        // The order is that of the expected list below: the first and the fifth entry, Std1 and
        // Logon, are the areas this user was issued with.
        for (const char* area : {"Std1", "Std2", "Std3", "Std4", "Logon", "UArea", "Ext1", "Ext2", "Ext3"}) {
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("Lab_Status") + QLatin1String(area));
            // Seen: the label is tall enough for its text.
            EXPECT_GE(label->height(), label->fontMetrics().height()) << area;
            shown << label->text();
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    Item("MK_ShowDFINF1")->trigger();
    EXPECT_EQ(shown, QStringList({"発行済み", "未発行", "未発行", "未発行", "発行済み", "未発行", "未発行", "未発行",
                                  "未発行"}));
}

TEST_F(MenuItemsTest, IssuerPasswordChangeShowsTheQdvsMessageWhenItsCheckValueFails)
{
    StartOnNewDatabase();
    RegisterOfficeUser("alice");
    IssueThroughMenu("alice");
    Select("alice");
    WhenModalOf("kav::TFormUpdatePass", [](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("Ed_SPass")->setText(kMenuIssuer);
        for (const char* edit : {"Ed_NewSPass1", "Ed_NewSPass2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText("issuer-02");
        }
        for (const char* edit : {"Ed_NewHPass1", "Ed_NewHPass2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
        }
        // Injected once the form is filled, right before Btn_Exec, so that the failure meets the
        // password change and not the opening of the dialog.
        ASSERT_EQ(KavSimInject("KavQdvNewCipherDataAnyKey", 1, "0009"), KAV_SIM_OK);
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        static_cast<QDialog*>(dialog)->reject();
    });
    Item("MK_PassChange_S")->trigger();
    QString expected;
    // The expected text is made from the same code as the injected failure, so the test does not
    // repeat the wording. Comparing with a list of one also rules out a success message after the
    // error.
    GetQdvErrorText("0009", "0", expected);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{expected});
}

}  // namespace
}  // namespace kav::test

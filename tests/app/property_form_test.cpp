// The property dialog end to end through its controls, against a real
// database and the simulated card: a new user with all four kinds of area,
// its first issue on a blank card, an update and a deletion, a rewrite of
// the card, and the same issue as a remote update file.
#include "app/ui/property/property_form.h"
#include "app/command_road.h"
#include "app/ui/kav_edit.h"
#include "app/ui/property/property_form.h"
#include "card/areas/kav_card_checks.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstring>

namespace kav::test {
namespace {

// Plays the administrator at the property dialog and then looks at what reached the database and
// the simulated card. Open sets the command, walks its road and shows a new form; Choose, Type and
// Passwords fill the controls, and Execute presses the button. The dialog's messages collect in
// m_ui.service. The program keeps the current user, its areas and the issue status in globals that
// the road, the dialog and the tests share, so a test calls ReadBack to reload them before it
// judges what was stored. Most tests begin with CreateAlice, whose user exists in the database but
// not yet on a card.
class PropertyFormTest : public DeskTest {
protected:
    void SetUp() override
    {
        App();
        DeskTest::SetUp();
        QString message;
        // Choose fails on a name the boxes do not offer, so both names go into the table before
        // the list is loaded from it.
        for (const char* name : {"Office", "Lab"}) {
            TKavAreaNameRow row;
            std::strcpy(row.areaname, name);
            ASSERT_EQ(UpdateAreaNameTable(row, 1, message), 0) << message.toStdString();
        }
        ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
        // The length is given because the text ends in a zero byte that belongs to the file: 21
        // characters and the zero make 22. Without it the array would stop before the zero.
        QByteArray account("KAV Application Logon\0", 22);
        // Filled up to 256 bytes, then 512 more: 768 in all.
        account.append(QByteArray(256 - 22, 'h')).append(QByteArray(512, 'A'));
        ASSERT_TRUE(WriteAll(m_world.File("account.dat"), account));
        // The first 16 bytes hold the name, padded with spaces; 1313 filler bytes bring the file
        // to 1329. NewUserWithEveryKindOfArea expects that name back as the area's name.
        ASSERT_TRUE(WriteAll(m_world.File("door.dat"), QByteArray("EXTNAME").leftJustified(16, ' ') +
                                                           QByteArray(1329 - 16, 'd')));
    }
    void TearDown() override
    {
        // The dialog goes first, while the fixture it was working with is still up.
        m_form.reset();
        DeskTest::TearDown();
    }

    // The road of the command on the selected user, then the dialog shown.
    void Open(int16_t code, const QString& user, bool remote = false)
    {
        // Set before the road is walked, since the calls below are not handed the code.
        CommandCode = code;
        // An empty user name means nothing is selected, as when a new user is created.
        const RoadSelection selection{!user.isEmpty(), user};
        PreparedCommand flags;
        // A failed ASSERT leaves only Open, not the test that called it; the test then goes on
        // with the form it had before, or with none.
        ASSERT_TRUE(PrepareCommand(flags, selection, remote));
        ASSERT_TRUE(CheckBeforeCommand(flags, selection)) << m_ui.service.MessageTexts().join("|").toStdString();
        if (code == cmd::kKeyIssue) {
            ASSERT_TRUE(LoadSelectedUser(selection, QString()));
            // A remote run is pending whatever was loaded. Otherwise kNone turns into kFirst and
            // any other state into kIssued.
            gUserIssueStatus = remote                                   ? issue_state::kPending
                               : gUserIssueStatus != issue_state::kNone ? issue_state::kIssued
                                                                        : issue_state::kFirst;
        }
        // Drops what the road itself reported, so that a test can compare the complete list with
        // the dialog's own messages.
        m_ui.service.Clear();
        // The new form is built before the assignment destroys the one from an earlier Open.
        m_form = std::make_unique<TFormProperty>();
        // Stands in for the step that obtains the remote key: it fills the three globals with
        // fixed values and reports success, leaving the id untouched.
        m_form->SetRemoteStarter([](char (&id)[17], QString&) {
            (void)id;
            std::strcpy(gRemoteKey, "0123456789ABCDEF");
            std::strcpy(gRemoteStartDate, "20991231");
            std::strcpy(gRemoteDays, "7");
            return true;
        });
        m_form->show();
        QApplication::processEvents();
    }
    template <typename T>
    T* Get(const char* name)
    {
        T* widget = m_form->findChild<T*>(name);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A wrong name is reported here, and the caller gets null.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Chooses an item as the administrator does.
    void Choose(const char* combo, const QString& text)
    {
        auto* box = Get<QComboBox>(combo);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << combo << " " << text.toStdString();
        box->setCurrentIndex(index);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is sent by
        // hand for the slots that listen to it.
        emit box->activated(index);
    }
    void Type(const char* edit, const QString& text)
    {
        auto* field = Get<KavEdit>(edit);
        field->setText(text);
        // setText does not send textEdited, which Qt keeps for typing; without this line slots
        // tied to it would not run.
        emit field->textEdited(text);
    }
    void Passwords()
    {
        for (const char* name : {"Ed_PassS1", "Ed_PassS2"}) {
            Type(name, "issuer-01");
        }
        for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) {
            Type(name, "owner-001");
        }
    }
    // click() returns after the connected slots have run, so results can be read on the next line.
    // On a disabled button it does nothing.
    void Execute() { Get<QPushButton>("Btn_Exec")->click(); }
    // Reads the user as the database holds it in the issue state.
    void ReadBack(const QString& user, uint16_t state)
    {
        // Emptied first, so that the values compared afterwards come from the database and not
        // from what the dialog left in memory.
        ClearCurrentUserRecords();
        gUserIssueStatus = state;
        QString message;
        ASSERT_EQ(ReadCurrentUser(user, message), 0) << message.toStdString();
    }
    // Chooses standard area 1, the logon area and extension area 1. The user area gets only its
    // file; its task is not chosen here, since it follows the logon area.
    void CreateAlice()
    {
        Open(201, QString());
        Type("Ed_KavUserName", "alice");
        Choose("Comb_TaskStdArea1", "発行");
        Choose("Comb_StdArea1", "Office");
        Type("Ed_StdOpId1", "OP1");
        // At least one key has to be chosen for a standard area, or the input checks refuse it.
        Get<QCheckBox>("Chk_ShareKey01_Std1")->setChecked(true);
        Choose("Comb_TaskLogonArea", "発行");
        Type("Ed_LogonUserName", "taro");
        Get<QRadioButton>("RBtn_WinPassByHand")->click();
        Type("Ed_WindowsPass", "winpass1");
        // Hands the path straight to the edit, so no file dialog has to be operated.
        m_form->SetFileEdit(m_world.File("account.dat"), Get<KavEdit>("Ed_UAreaFile"));
        Choose("Comb_TaskExtArea1", "発行");
        m_form->SetFileEdit(m_world.File("door.dat"), Get<KavEdit>("Ed_Ext1File"));
        Execute();
    }
    std::unique_ptr<TFormProperty> m_form;
};

TEST_F(PropertyFormTest, NewUserWithEveryKindOfArea)
{
    CreateAlice();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"Kavユーザーデータを作成しました。"}));
    EXPECT_TRUE(m_form->isVisible());  // a new user leaves the dialog open
    EXPECT_EQ(Get<QComboBox>("Comb_TaskUArea")->currentText(), "発行");  // issued with the logon area
    EXPECT_EQ(m_form->HiddenWindowsPassword(), "winpass1");

    ReadBack("alice", issue_state::kNone);
    // A number other than 0 means the area has a row. Index 0 is standard area 1, 4 the logon
    // area, 5 the user area and 6 extension area 1; index 1 was not chosen and stays 0.
    EXPECT_NE(gUserRow.areas[0].auto_, 0);
    EXPECT_NE(gUserRow.areas[4].auto_, 0);
    EXPECT_NE(gUserRow.areas[5].auto_, 0);
    EXPECT_NE(gUserRow.areas[6].auto_, 0);
    EXPECT_EQ(gUserRow.areas[1].auto_, 0);
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gStdRows[0].operator_id), "OP1");
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gStdAreaNameRows[0].areaname), "Office");
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gLogonRow.username), "taro");
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gLogonRow.logon_data.windowsPassword), "winpass1");
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gExtRows[0].areaname), "EXTNAME");

    // A second execute in the same showing creates another user, not a copy of the first's row.
    m_ui.service.Clear();
    Open(201, QString());
    Type("Ed_KavUserName", "bert");
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"Kavユーザーデータを作成しました。"}));
    Type("Ed_KavUserName", "carl");
    Execute();
    ReadBack("carl", issue_state::kNone);
    // Kept in a local because the next ReadBack overwrites gUserRow with the other user.
    const int32_t carl = gUserRow.user_auto;
    ReadBack("bert", issue_state::kNone);
    EXPECT_NE(gUserRow.user_auto, carl);
}

TEST_F(PropertyFormTest, ShowModeReadsOnly)
{
    CreateAlice();
    Open(203, "alice");
    EXPECT_EQ(m_form->windowTitle(), "参照");
    EXPECT_FALSE(Get<QPushButton>("Btn_Exec")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("Btn_Copy")->isEnabled());
    EXPECT_FALSE(Get<QWidget>("Pan_TaskMenu")->isVisible());
    auto* file = Get<KavEdit>("Ed_UAreaFile");
    EXPECT_TRUE(file->isEnabled());
    EXPECT_TRUE(file->isReadOnly());
    // The edit shows the bare file name, while the form keeps the full path for ChosenPath.
    EXPECT_EQ(file->text(), "account.dat");
    EXPECT_EQ(m_form->ChosenPath("Ed_UAreaFile"), m_world.File("account.dat"));
    EXPECT_EQ(Get<KavEdit>("Ed_StdOpId1")->text(), "OP1");
    EXPECT_EQ(Get<QComboBox>("Comb_StdArea1")->currentText(), "Office");
}

TEST_F(PropertyFormTest, AreaNameButtonEditsTheCatalogueAndKeepsTheChosenNames)
{
    Open(201, QString());
    Choose("Comb_StdArea1", "Lab");
    Choose("Comb_StdArea2", "Office");
    auto* button = Get<QPushButton>("Btn_StdAreaName");
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    QString caption;
    QStringList listed;
    // The steps are handed over before the click, since they have to run while the modal dialog is
    // open. They write into the locals above, which are compared after it has closed.
    test::WhenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        auto* list = dialog->findChild<QTreeWidget*>("ListView_AreaName");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            listed << list->topLevelItem(i)->text(0);
        }
        // A name that sorts before both chosen ones, and the second chosen one deleted.
        dialog->findChild<QLineEdit*>("Ed_AreaName")->setText("Annex");
        if (auto* subcode = dialog->findChild<QLineEdit*>("Ed_SubCode"); subcode->isEnabled()) {
            subcode->setText("S9");
        }
        dialog->findChild<QPushButton*>("Btn_Entry")->click();
        // Looked up only after the new name was entered, so the item comes from the list as it
        // stands by then.
        const QList<QTreeWidgetItem*> office = list->findItems("Office", Qt::MatchExactly);
        if (!office.isEmpty()) {
            list->setFocus();  // the delete button waits until no edit has the focus
            list->setCurrentItem(office.first());
        }
        dialog->findChild<QPushButton*>("Btn_Delete")->click();
        dialog->findChild<QPushButton*>("Btn_Close")->click();
    });
    button->click();
    QApplication::processEvents();

    EXPECT_EQ(caption, "エリア名称の設定");
    // Collected before "Annex" was entered, hence only the two names from SetUp.
    EXPECT_EQ(listed, QStringList({"Lab", "Office"}));
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty()) << m_ui.service.MessageTexts().join("|").toStdString();
    EXPECT_TRUE(m_form->isVisible());
    auto* first = Get<QComboBox>("Comb_StdArea1");
    QStringList items;
    for (int i = 0; i < first->count(); ++i) {
        items << first->itemText(i);
    }
    EXPECT_EQ(items, QStringList({"未選択", "Annex", "Lab"}));
    EXPECT_EQ(first->currentText(), "Lab");  // found again by its id, one place further down
    EXPECT_EQ(Get<QComboBox>("Comb_StdArea2")->currentText(), "未選択");  // its name is gone
    EXPECT_EQ(Get<QComboBox>("Comb_StdArea3")->currentText(), "未選択");
}

TEST_F(PropertyFormTest, IssueUpdateAndDeleteOnTheCard)
{
    CreateAlice();
    Open(300, "alice");
    EXPECT_EQ(m_form->windowTitle(), "発行／更新／削除");
    EXPECT_EQ(Get<QComboBox>("Comb_TaskStdArea1")->currentText(), "発行");  // data in the database only
    EXPECT_EQ(Get<KavEdit>("Ed_Serial")->text(), m_serial);
    Passwords();
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"認証キーの発行処理が完了しました。"}));
    EXPECT_EQ(m_form->result(), QDialog::Accepted);

    QString message;
    // Reads the names from the card itself, so the issue is checked apart from the database.
    ASSERT_TRUE(ReadAllAreaNames(message)) << message.toStdString();
    EXPECT_EQ(QByteArray(gCardAreaNames[0]).trimmed(), "Office");
    // The card counts differently from the database row: extension area 1 is name 5 here but
    // areas[6] in gUserRow.
    EXPECT_EQ(QByteArray(gCardAreaNames[5]).trimmed(), "EXTNAME");
    ASSERT_EQ(ReadMvqDfInf1(message), 0);
    EXPECT_NE(gDfInf1.issuedBits & 0x30, 0);
    // Ends the test's own reading of the card before the dialog is opened on it again.
    CloseKey();
    ReadBack("alice", issue_state::kIssued);
    EXPECT_EQ(QString::fromLatin1(gUserRow.serialno), m_serial);
    EXPECT_EQ(gUserRow.areas[0].status, 4);

    // Update standard area 1, delete the extension area.
    Open(300, "alice");
    EXPECT_EQ(Get<QLabel>("Lab_Std1Status")->text(), "(発行済み)");
    Choose("Comb_TaskStdArea1", "更新");
    Type("Ed_StdOpId1", "OP2");
    Choose("Comb_TaskExtArea1", "削除");
    // Passwords() is not used because this run has no issue in it: the issuer password is asked
    // once and its confirmation is disabled, as checked below.
    Type("Ed_PassS1", "issuer-01");
    for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) {
        Type(name, "owner-001");
    }
    EXPECT_FALSE(Get<KavEdit>("Ed_PassS2")->isEnabled());
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"認証キーの発行処理が完了しました。"}));
    ASSERT_TRUE(ReadAllAreaNames(message));
    EXPECT_EQ(QByteArray(gCardAreaNames[5]).trimmed(), "");
    CloseKey();
    ReadBack("alice", issue_state::kIssued);
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gStdRows[0].operator_id), "OP2");
    // The deletion takes the area out of the user's database row as well as blanking its name on
    // the card.
    EXPECT_EQ(gUserRow.areas[6].auto_, 0);
}

TEST_F(PropertyFormTest, CardOfAnotherUserStopsTheIssue)
{
    CreateAlice();
    Open(300, "alice");
    Passwords();
    // The card is swapped while the dialog is open.
    NewCard();
    ClearJournal();
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"選択したKavユーザーと認証キーの情報が異なります。"}));
    EXPECT_TRUE(m_form->isVisible());
    // The refused run must leave no trace: alice can still be read as not issued, and her key
    // status is unchanged.
    ReadBack("alice", issue_state::kNone);
    EXPECT_EQ(gUserRow.key_status, key_state::kNone);
}

TEST_F(PropertyFormTest, FailingCheckValueStopsTheRunAndARetryStartsAfresh)
{
    CreateAlice();
    Open(300, "alice");
    Passwords();
    // Makes the named card call fail with status 6A82. The retry below succeeds without anything
    // being withdrawn.
    ASSERT_EQ(KavSimInject("KavQdvNewCipherDataAnyKey", 1, "6A82"), KAV_SIM_OK);
    Execute();
    ASSERT_EQ(m_ui.service.MessageTexts().size(), 1);
    EXPECT_NE(m_ui.service.MessageTexts()[0], "認証キーの発行処理が完了しました。");
    EXPECT_TRUE(m_form->isVisible());
    // Read without ReadBack on purpose: the row in memory is what the retry starts from, and a
    // leftover value there would be carried into it.
    EXPECT_EQ(gUserRow.user_data.issuerPwCheck[0], '\0');  // no check value stays behind

    m_ui.service.Clear();
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"認証キーの発行処理が完了しました。"}));
    ReadBack("alice", issue_state::kIssued);
    EXPECT_EQ(QString::fromLatin1(gUserRow.user_data.issuerPwCheck).size(), 16);
    EXPECT_EQ(gUserRow.areas[0].status, 4);
}

TEST_F(PropertyFormTest, WriteToCardRewritesTheDatabasesAreas)
{
    CreateAlice();
    Open(300, "alice");
    Passwords();
    Execute();
    Open(311, "alice");
    EXPECT_EQ(m_form->windowTitle(), "書き出し発行");
    // The areas were issued a moment ago, yet command 311 offers them for issue again, because it
    // writes the database's data to the card anew.
    EXPECT_EQ(Get<QComboBox>("Comb_TaskStdArea1")->currentText(), "発行");
    Passwords();
    Execute();
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList({"認証キーに書き出し発行を行いました。"}));
    QString message;
    ASSERT_TRUE(ReadAllAreaNames(message)) << message.toStdString();
    EXPECT_EQ(QByteArray(gCardAreaNames[0]).trimmed(), "Office");
    CloseKey();
}

TEST_F(PropertyFormTest, RemoteIssueWritesTheFileAndNoCardCall)
{
    // The same 16 characters that the starter in Open puts into gRemoteKey.
    AddUser("dora", "0123456789ABCDEF");
    // Cleared after the user is set up, so that the journal examined below covers only the road
    // and the dialog.
    ClearJournal();
    Open(300, "dora", true);
    EXPECT_EQ(m_form->windowTitle(), "リモート発行／更新／削除");
    EXPECT_EQ(Get<QPushButton>("Btn_Exec")->text(), "リモート更新(&E)");
    Passwords();
    // Queued before Execute, because the message that takes this answer appears during the run.
    m_ui.service.PushAnswer(MsgNo);
    Execute();
    ASSERT_FALSE(m_ui.service.MessageTexts().isEmpty());
    EXPECT_EQ(m_ui.service.MessageTexts().size(), 1) << m_ui.service.MessageTexts().join("|").toStdString();
    // Only the beginning is compared; the text after the blank line is left open.
    EXPECT_TRUE(m_ui.service.MessageTexts()[0].startsWith("リモート更新ファイルを作成しました。\r\n\r\n"))
        << m_ui.service.MessageTexts().join("|").toStdString();
    EXPECT_TRUE(QFileInfo(gRemoteFilePath).isFile());
    for (const QString& procedure : JournalProcedures()) {
        EXPECT_FALSE(procedure.startsWith("KavIc")) << procedure.toStdString();
    }
    // Writing the file does not complete the issue: the user stays pending in the database.
    ReadBack("dora", issue_state::kPending);
    EXPECT_EQ(gUserRow.issue_status, issue_state::kPending);
}

}  // namespace
}  // namespace kav::test

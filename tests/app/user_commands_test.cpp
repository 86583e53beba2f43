// The user commands of the main window against a real database: rename,
// deletion of one user, bulk deletion, the area names, the remote-mode
// switch and the settings dialog.
#include "app/ui/delete_form.h"
#include "app/ui/kav_edit.h"
#include "core/db/kav_db_settings.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace kav {
namespace {

class UserCommandsTest : public test::OpenWindowTest {
protected:
    int64_t Rows(const QString& name)
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username"), name);
    }
};

TEST_F(UserCommandsTest, RenameRefusesWhatANewUserWouldNotGetAndRenamesInTheList)
{
    AddUser("sato");
    AddUser("suzuki");
    ASSERT_GE(SearchAndSelect("sato"), 0);
    QStringList shown;
    bool stayedOpen = true;
    test::WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>("Lab_OldKavName")->text(), "sato");
        auto* edit = dialog->findChild<QLineEdit*>("Ed_NewKavName");
        auto* ok = dialog->findChild<QPushButton*>("Btn_OK");
        for (const char* refused : {"  ", "sa/to", "SUZUKI", "山田太郎一二三四五六七"}) {
            edit->setText(QString::fromUtf8(refused));
            ok->click();
            stayedOpen = stayedOpen && dialog->isVisible();
        }
        shown = ui.service.MessageTexts();
        ui.service.Clear();
        edit->setText(" tanaka ");
        ok->click();
    });
    window->Item("MU_ChangeUserName")->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shown, QStringList({"Kavユーザー名を入力してください。",
                                  "Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。",
                                  "既に同じKavユーザー名が登録されています。",
                                  "Kavユーザー名は全角１０文字（半角２０文字）以内で入力してください。"}));
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({"Kavユーザー名を変更しました。"}));
    EXPECT_EQ(Rows("tanaka"), 1);
    EXPECT_EQ(Rows("sato"), 0);
    EXPECT_GE(window->UserList().IndexOf("tanaka"), 0);
    EXPECT_EQ(window->UserList().IndexOf("sato"), -1);
}

TEST_F(UserCommandsTest, RenameKeepsAHistoryCopyOfAnIssuedUserAndRefusesAFailedRemoteUpdate)
{
    AddUser("issued", "00000000000000AB", true);
    Exec(QStringLiteral("UPDATE user_tbl SET issue_status=10,key_status=1 WHERE kav_username=:kav_username"), "issued");
    AddUser("plain");
    AddUser("failed", "00000000000000CD", true);
    Exec(QStringLiteral("UPDATE user_tbl SET issue_status=9,key_status=1 WHERE kav_username=:kav_username"), "failed");
    // Answers the rename dialog when it opens, and closes it should it stay
    // open after that; the watch ends with the call.
    const auto rename = [&](const QString& from, const QString& to) {
        ui.service.Clear();
        bool shown = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog != nullptr && shown) {
                dialog->close();
            } else if (dialog != nullptr) {
                shown = true;
                dialog->findChild<QLineEdit*>("Ed_NewKavName")->setText(to);
                dialog->findChild<QPushButton*>("Btn_OK")->click();
            }
        });
        watch.start();
        if (SearchAndSelect(from) < 0) {
            ADD_FAILURE() << "not listed: " << from.toStdString();
            return false;
        }
        window->Item("MU_ChangeUserName")->trigger();
        return shown;
    };
    const auto logRows = [&](const QString& name) {
        return Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username=:kav_username AND "
                                    "issue_status=10 AND key_status=1"),
                     name);
    };

    EXPECT_TRUE(rename("issued", "issued2"));
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({"Kavユーザー名を変更しました。"}));
    EXPECT_EQ(Rows("issued2"), 1);
    EXPECT_EQ(logRows("issued2"), 1);

    // A user who never had a card leaves no history.
    EXPECT_TRUE(rename("plain", "plain2"));
    EXPECT_EQ(Rows("plain2"), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username=:kav_username"), "plain2"),
              0);

    // After a failed remote update the dialog does not open and says why.
    EXPECT_FALSE(rename("failed", "failed2"));
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList({"リモート更新に失敗した状態でKavユーザー名を変更することはできません。"}));
    EXPECT_EQ(Rows("failed"), 1);
    EXPECT_EQ(Rows("failed2"), 0);
}

TEST_F(UserCommandsTest, DeletingOneUserAsksAndRefusesAnIssuedUserWithoutForce)
{
    AddUser("free");
    AddUser("issued", "00000000000000AB", true);
    MarkIssued("issued");

    ASSERT_GE(SearchAndSelect("issued"), 0);
    window->Item("MU_Delete")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({"発行済みのユーザーは削除できません。"}));
    EXPECT_EQ(Rows("issued"), 1);

    // With the force-delete setting: three questions, Cancel on the second keeps the user.
    gUserForceDelete = true;
    ui.service.Clear();
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgCancel);
    window->Item("MU_Delete")->trigger();
    ASSERT_EQ(ui.service.Messages().size(), 2u);
    EXPECT_EQ(ui.service.Messages()[0].text, "発行エリアが存在しますが、このまま削除しますか？");
    EXPECT_EQ(ui.service.Messages()[0].defaultButton, MsgCancel);
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(Rows("issued"), 1);
    gUserForceDelete = false;

    ASSERT_GE(SearchAndSelect("free"), 0);
    ui.service.Clear();
    ui.service.PushAnswer(MsgOk);
    window->Item("MU_Delete")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({"削除してよろしいですか？"}));
    EXPECT_EQ(Rows("free"), 0);
    EXPECT_EQ(ListedNames(), QStringList({"issued"}));
    EXPECT_EQ(window->StatusPanelText(0), "1件");
}

TEST_F(UserCommandsTest, BulkDeletionRollsBackOnlyTheUserThatFails)
{
    for (const char* name : {"u1", "u2", "u3"}) {
        AddUser(name);
    }
    AddUser("issued", "00000000000000AB", true);
    MarkIssued("issued");
    // The database refuses to delete u2.
    Exec(QStringLiteral("CREATE TRIGGER refuse_u2 BEFORE DELETE ON user_tbl WHEN old.kav_username='u2' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QStringList listed;
    QStringList statuses;
    QString panel1;
    QStringList shown;
    test::WhenModal([&](QWidget* dialog) {
        auto* form = static_cast<TFormDelete*>(dialog);
        for (const TDeleteDataItem& item : form->List()) {
            listed << item.userName;
        }
        ui.service.Clear();
        ui.service.PushAnswer(MsgOk);
        form->findChild<QPushButton*>("Btn_AllDelete")->click();
        for (const TDeleteDataItem& item : form->List()) {
            statuses << item.userName + ":" + item.status;
        }
        panel1 = form->StatusPanelText(1);
        shown = ui.service.MessageTexts();
        form->reject();
    });
    window->Item("MU_MultiDelete")->trigger();
    EXPECT_EQ(listed, QStringList({"u1", "u2", "u3"}));  // the issued user is not offered
    EXPECT_EQ(statuses, QStringList({"u1:削除", "u2:", "u3:削除"}));
    EXPECT_EQ(panel1, "2件 削除しました。");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "削除してよろしいですか？");
    EXPECT_TRUE(shown[1].startsWith("Kavユーザー名「u2」を削除できませんでした。")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "2件 削除しました。");
    EXPECT_EQ(Rows("u1"), 0);
    EXPECT_EQ(Rows("u2"), 1);
    EXPECT_EQ(Rows("u3"), 0);
}

TEST_F(UserCommandsTest, BulkDeletionNeedsACheckedUserAndCancelDeletesNothing)
{
    AddUser("u1");
    QStringList shown;
    test::WhenModal([&](QWidget* dialog) {
        auto* form = static_cast<TFormDelete*>(dialog);
        ui.service.Clear();
        form->findChild<QPushButton*>("Btn_DeSelectAll")->click();
        EXPECT_FALSE(form->findChild<QPushButton*>("Btn_DeSelectAll")->isEnabled());
        EXPECT_TRUE(form->findChild<QPushButton*>("Btn_SelectAll")->isEnabled());
        form->findChild<QPushButton*>("Btn_AllDelete")->click();
        form->findChild<QPushButton*>("Btn_SelectAll")->click();
        ui.service.PushAnswer(MsgCancel);
        form->findChild<QPushButton*>("Btn_AllDelete")->click();
        shown = ui.service.MessageTexts();
        form->reject();
    });
    window->Item("MU_MultiDelete")->trigger();
    EXPECT_EQ(shown, QStringList({"一括削除を行うユーザーを選択してください。", "削除してよろしいですか？"}));
    EXPECT_EQ(Rows("u1"), 1);
}

TEST_F(UserCommandsTest, AreaNamesAddedAndDeleted)
{
    bool shownEmpty = false;
    bool subcodeEnabled = false;
    QStringList afterAdd;
    QStringList shown;
    test::WhenModal([&](QWidget* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>("ListView_AreaName");
        shownEmpty = list->topLevelItemCount() == 0 && !dialog->findChild<QPushButton*>("Btn_Delete")->isEnabled();
        auto* name = dialog->findChild<QLineEdit*>("Ed_AreaName");
        auto* subcode = dialog->findChild<QLineEdit*>("Ed_SubCode");
        auto* add = dialog->findChild<QPushButton*>("Btn_Entry");
        // A new database registers a subcode with each name.
        subcodeEnabled = subcode->isEnabled();
        name->setText(" Office ");
        subcode->setText("S1");
        add->click();
        name->setText("office");  // equal but for Latin case
        subcode->setText("S2");
        add->click();
        name->setText("a/b");
        subcode->setText("S3");
        ui.service.PushAnswer(MsgOk);
        add->click();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            afterAdd << list->topLevelItem(i)->text(0);
        }
        const QList<QTreeWidgetItem*> found = list->findItems("a/b", Qt::MatchExactly);
        if (!found.isEmpty()) {
            list->setFocus();  // the delete button waits until no edit has the focus
            list->setCurrentItem(found.first());
        }
        dialog->findChild<QPushButton*>("Btn_Delete")->click();
        shown = ui.service.MessageTexts();
        static_cast<QDialog*>(dialog)->reject();
    });
    window->Item("MK_AreaName")->trigger();
    EXPECT_TRUE(shownEmpty);
    EXPECT_TRUE(subcodeEnabled);
    EXPECT_EQ(afterAdd, QStringList({"a/b", "Office"}));  // by name, Latin case aside
    EXPECT_EQ(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_EQ(shown.value(0), "入力されたエリア名称は既に登録されています。");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM areaname_tbl"), 1);
}

TEST_F(UserCommandsTest, RemoteSwitchSetsTheLabelAndInvalidationFollowsIt)
{
    auto* label = window->findChild<QLabel*>("Lab_IssueMode");
    EXPECT_EQ(label->text(), "通常 ");
    window->Item("MR_RemoteOn")->trigger();
    EXPECT_EQ(label->text(), "リモート更新 ");
    EXPECT_TRUE(label->styleSheet().contains("red"));
    window->Item("MR_RemoteOn")->trigger();
    EXPECT_EQ(label->text(), "通常 ");
    EXPECT_FALSE(window->Item("MK_Invalid")->isEnabled());
}

TEST_F(UserCommandsTest, SettingsKeepStoredCredentialsAndShowingPasswordsSetsTheGlobal)
{
    // Credentials stored by an earlier OK.
    bool filled = false;
    test::WhenModal([&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("Ed_DBBackUpUser")->setText("backup");
        dialog->findChild<QLineEdit*>("Ed_DBBackUpUser")->setModified(true);
        dialog->findChild<QLineEdit*>("Ed_DBBackUpPass")->setText("secret");
        dialog->findChild<QLineEdit*>("Ed_DBBackUpPass")->setModified(true);
        dialog->findChild<QLineEdit*>("Ed_ShowCount")->setText("");
        filled = true;
        dialog->findChild<QPushButton*>("Btn_OK")->click();
    });
    window->Item("MO_Settings")->trigger();
    ASSERT_TRUE(filled);
    EXPECT_EQ(window->Item("MS_ShowCount_Limit")->text(), "100");  // empty is 0, shown as 100
    const QByteArray user = BlockBytes(gSettings.stored.backupUser);
    const QByteArray password = BlockBytes(gSettings.stored.backupPassword);
    ASSERT_NE(user, QByteArray(21, '\0'));

    // OK again without touching them: the stored bytes stay; a bad group keeps the dialog open.
    QString shownUser;
    QStringList shown;
    test::WhenModal([&](QWidget* dialog) {
        shownUser = dialog->findChild<QLineEdit*>("Ed_DBBackUpUser")->text();
        auto* group = dialog->findChild<QLineEdit*>("Ed_Logon_FixedGroup");
        group->setText("a;b");
        dialog->findChild<QPushButton*>("Btn_OK")->click();
        shown = ui.service.MessageTexts();
        EXPECT_EQ(dialog->findChild<QTabWidget*>("PgCtrl_Settings")->currentWidget()->objectName(), "TabExtArea");
        group->setText("g1,g2");
        dialog->findChild<QPushButton*>("Btn_OK")->click();
    });
    window->Item("MO_Settings")->trigger();
    EXPECT_EQ(shownUser, "backup");
    EXPECT_EQ(shown, QStringList({"グループに“;”を設定することはできません。"}));
    EXPECT_EQ(BlockBytes(gSettings.stored.backupUser), user);
    EXPECT_EQ(BlockBytes(gSettings.stored.backupPassword), password);
    EXPECT_TRUE(gFixedGroupSet);

    window->Item("MS_ShowPass")->trigger();
    EXPECT_EQ(gShowPassword, window->Item("MS_ShowPass")->isChecked());
}

}  // namespace
}  // namespace kav

/*
 * Checks the main window before it is ever shown, so with no database open, and the startup and
 * version dialogs on their own. The window's constructor looks for the option key in the registry,
 * so the tests that need a working window call MakeOptionKey() first, within a TempWorld. A
 * ScopedRecordingUi takes the message boxes, whose texts can then be compared. The initial
 * settings form blocks in Ask(), so its answers are queued with WhenModal() beforehand; the other
 * forms are filled and read directly, through their methods and the object names of their widgets.
 */
#include "app/ui/main_window/main_window.h"
#include "app/ui/startup/startup_dialogs.h"
#include "app/ui/user_list_view.h"
#include "core/ui/kav_ui.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace kav {
namespace {

// Creates the option key and writes each entry, given as "Name=number", as a DWORD:
// "ShowUserCount=5" is split at the '=' into the value's name and 5. Every entry needs its '=',
// and text that is no number is written as 0. With the default empty list just the key is made,
// which is enough for CreatedWithOptions(). A failing ASSERT_TRUE leaves this helper but not the
// test that called it.
void MakeOptionKey(const QStringList& dwords = {})
{
    platform::RegistryKey key;
    ASSERT_TRUE(platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
    for (const QString& d : dwords) {
        const QStringList nv = d.split('=');
        ASSERT_TRUE(key.WriteDword(nv[0], nv[1].toUInt()));
    }
}

TEST(MainWindow, MissingOptionKeyIsReported)
{
    test::App();
    test::TempWorld world;
    ScopedRecordingUi ui;
    // MakeOptionKey() is left out here. The constructor itself reports the missing options,
    // without waiting for show().
    TFormStavoMain window;
    EXPECT_FALSE(window.CreatedWithOptions());
    ASSERT_EQ(ui.service.MessageTexts().size(), 1);
    EXPECT_EQ(ui.service.Messages()[0].text,
              "Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして情報を取得してください。");
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
}

TEST(MainWindow, MenuBarHoldsEveryItemAndOnlyBuiltOnesAreEnabled)
{
    test::App();
    test::TempWorld world;
    MakeOptionKey();
    ScopedRecordingUi ui;
    TFormStavoMain window;
    ASSERT_TRUE(window.CreatedWithOptions());
    const QStringList titles{"ファイル(&F)",     "ユーザー管理(&M)", "認証キー(&A)",
                             "リモート更新(&R)", "表示(&V)",         "オプション(&O)"};
    QStringList shown;
    for (QAction* top : window.menuBar()->actions()) {
        shown << top->text();
    }
    EXPECT_EQ(shown, titles);
    // These two menus are disabled as a whole, which puts their items out of reach whatever the
    // state of the single item is.
    EXPECT_FALSE(window.findChild<QMenu*>("Menu_User")->isEnabled());
    EXPECT_FALSE(window.findChild<QMenu*>("Menu_Key")->isEnabled());
    const char* items[] = {"MF_LogSettings",
                           "MF_CSV_Def",
                           "MF_CSV_All",
                           "MF_ListExport",
                           "MF_LogonFile",
                           "MF_LogonPass",
                           "MK_KeyNameFile",
                           "MF_Exit",
                           "MU_UserNew",
                           "MU_ChangeUserName",
                           "MU_Update",
                           "MU_Show",
                           "MU_Delete",
                           "MU_MultiDelete",
                           "MU_Copy",
                           "MU_Import",
                           "MU_Merge",
                           "MK_Issue",
                           "MK_PassChange_S",
                           "MK_PassChange_H",
                           "MK_SpareCard",
                           "MK_Find",
                           "C1",
                           "MK_AreaName",
                           "MK_Read",
                           "MK_WriteToKey",
                           "MK_ShowDFINF1",
                           "MK_Invalid",
                           "MR_RemoteOn",
                           "MR_RovexImport",
                           "MR_CheckSettings",
                           "MR_MultiCheck",
                           "MR_MultiDelete",
                           "MS_ShowCount_All",
                           "MS_ShowCount_Limit",
                           "MS_UpdateListOnlyPress",
                           "MS_ShowDBName",
                           "MS_NoBackUpMsg",
                           "MS_ShowPass",
                           "MO_SelectKeyDevice",
                           "MO_Settings",
                           "MO_Version"};
    // EXPECT and not ASSERT, so that one run names each item that is missing.
    for (const char* name : items) {
        EXPECT_NE(window.Item(name), nullptr) << name;
    }
    EXPECT_EQ(window.Item("MK_PassChange_H")->text(), "所有者(&H)...");
    EXPECT_TRUE(window.Item("MF_LogSettings")->isEnabled());
    EXPECT_TRUE(window.Item("MO_Version")->isEnabled());
    EXPECT_FALSE(window.Item("MU_UserNew")->isEnabled());
    // The emergency codes are offered before any database is open; the
    // registration files only with one.
    EXPECT_TRUE(window.Item("MF_LogonPass")->isEnabled());
    EXPECT_FALSE(window.Item("MF_LogonFile")->isEnabled());
    EXPECT_FALSE(window.findChild<QPushButton*>("Btn_Find")->isEnabled());
    EXPECT_TRUE(window.findChild<QPushButton*>("Btn_FindClear")->isEnabled());
}

TEST(MainWindow, ColumnHiddenAndShownAgainKeepsItsWidth)
{
    test::App();
    test::TempWorld world;
    MakeOptionKey();
    ScopedRecordingUi ui;
    TFormStavoMain window;
    auto* view = window.findChild<UserListView*>("ListView_Users");
    // A width set by hand, so that a column coming back at some default width would fail the last
    // comparison.
    view->setColumnWidth(ColLogonUserName, 123);
    window.ToggleColumn(ColLogonUserName);
    // A hidden column reports width 0, so the 123 can no longer be read through columnWidth(); the
    // second toggle has to bring it back from where it was kept.
    EXPECT_EQ(view->columnWidth(ColLogonUserName), 0);
    window.ToggleColumn(ColLogonUserName);
    EXPECT_EQ(view->columnWidth(ColLogonUserName), 123);
    const QMenu* chooser = window.findChild<QMenu*>("Pm_DispChange");
    ASSERT_NE(chooser, nullptr);
    // The chooser has one action for each column, in the order of the column constants, which is
    // why ColSerialNo can index the actions.
    EXPECT_EQ(chooser->actions().size(), kUserListColumnCount);
    EXPECT_EQ(chooser->actions()[ColSerialNo]->objectName(), "MC_Column13");
}

TEST(StartupDialogs, InitialSettingsStartFromTheirDefaultsEveryTime)
{
    test::App();
    // One form object is asked twice, so that choices left over from the first call would show up
    // in the second.
    TFormInit form;
    test::WhenModal([](QWidget* modal) {
        modal->findChild<QCheckBox*>("Chk_WinPass40")->setChecked(true);
        modal->findChild<QCheckBox*>("Chk_FixedSPass")->setChecked(false);
        modal->findChild<QPushButton*>("Btn_OK")->click();
    });
    const InitialChoices first = form.Ask();
    EXPECT_TRUE(first.winPass40);
    EXPECT_FALSE(first.fixedIssuerPassword);
    test::WhenModal([](QWidget* modal) {
        // Escape does not close the dialog; OK does.
        static_cast<QDialog*>(modal)->reject();
        EXPECT_TRUE(modal->isVisible());
        modal->findChild<QPushButton*>("Btn_OK")->click();
    });
    const InitialChoices second = form.Ask();
    // The second handler touches no check box, so these are the defaults. The first two are the
    // opposite of what the first answer chose, which shows that Ask() sets the boxes anew.
    EXPECT_FALSE(second.winPass40);
    EXPECT_TRUE(second.fixedIssuerPassword);
    EXPECT_TRUE(second.winPassAuto);
}

TEST(StartupDialogs, PwForceSecondBoxFollowsTheFirst)
{
    test::App();
    TFormPWForce form;
    form.SetValues({true, true, false});
    auto* force = form.findChild<QCheckBox*>("Chk_PWForce");
    auto* next = form.findChild<QCheckBox*>("Chk_PWChangeNext");
    EXPECT_TRUE(next->isEnabled());
    // The click takes the mark from the first box. The second box is then greyed out but keeps its
    // own mark, and Values() goes on reporting changeNext as true: disabling the box does not
    // clear its value.
    force->click();
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(next->isChecked());
    const PwForceValues values = form.Values();
    EXPECT_FALSE(values.force);
    EXPECT_TRUE(values.changeNext);
    EXPECT_FALSE(values.notShowAgain);
}

TEST(StartupDialogs, VersionDialogWithoutDatabase)
{
    test::App();
    TFormVersion form;
    // The empty second argument is the case without a database; the two value labels are still
    // filled, with the texts expected below.
    form.Prepare("1.0.1.36", {});
    EXPECT_EQ(form.windowTitle(), "Kav Keydesk のバージョン情報");
    EXPECT_EQ(form.findChild<QLabel*>("Lab_AppVersion")->text(), "Kav Keydesk Ver.1.0.1.36");
    EXPECT_EQ(form.findChild<QLabel*>("Lab_FixedSPass_Value")->text(), "ユーザー入力");
    EXPECT_EQ(form.findChild<QLabel*>("Lab_WinPassVer_Value")->text(), "旧バージョン（14桁）");
}

}  // namespace
}  // namespace kav

#include "datashift/ui/dti_main_form.h"

#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "platform/registry.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kav {
namespace {

QApplication& DtiApp()
{
    static int argc = 1;
    static char name[] = "datashift_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? nullptr : new QApplication(argc, argv);
    Q_UNUSED(app);
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

void WriteOptions(const QString& exclude)
{
    platform::RegistryKey options;
    ASSERT_TRUE(
        platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &options).Ok());
    if (!exclude.isNull()) {
        ASSERT_TRUE(options.WriteString("Exclude_ExtFile", exclude).Ok());
    }
}

template <typename T>
T* Find(QWidget& form, const char* name)
{
    T* widget = form.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(DtIMainForm, ControlsCaptionsAndStartState)
{
    DtiApp();
    test::TempWorld world;
    WriteOptions("ext,EXT,b name,a");
    ScopedRecordingUi ui;
    TFormDtIMain form;
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty());
    EXPECT_TRUE(form.HasOptions());
    EXPECT_EQ(gExcludeExtRegList, (QStringList{"a", "b name", "ext"}));
    EXPECT_EQ(form.windowTitle(), "Kav DB Converter Ver.1.0.1");
    EXPECT_TRUE(Find<QRadioButton>(form, "Rbtn_NewDB")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(form, "Chk_WinPass40")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(form, "Chk_FixedSPass")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>(form, "Ed_MergeDBName")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(form, "Btn_MergeDB")->isEnabled());
    EXPECT_EQ(Find<QPushButton>(form, "Btn_Exec")->text(), "実行");
    EXPECT_EQ(Find<QPushButton>(form, "Btn_Close")->text(), "終了");

    Find<QRadioButton>(form, "RBtn_MergeDB")->click();
    EXPECT_TRUE(Find<QLineEdit>(form, "Ed_MergeDBName")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(form, "Btn_MergeDB")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(form, "Ed_NewDBName")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(form, "Chk_WinPass40")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(form, "Chk_FixedSPass")->isEnabled());
    Find<QRadioButton>(form, "Rbtn_NewDB")->click();
    EXPECT_TRUE(Find<QLineEdit>(form, "Ed_NewDBName")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(form, "Ed_MergeDBName")->isEnabled());
}

TEST(DtIMainForm, MissingOptionKeyIsReportedAndTheWindowStays)
{
    DtiApp();
    test::TempWorld world;
    ScopedRecordingUi ui;
    TFormDtIMain form;
    EXPECT_FALSE(form.HasOptions());
    const auto messages = ui.service.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Kav DB Converter");
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(messages[0].text,
              "Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして情報を取得してください。");
}

TEST(DtIMainForm, BrowseFillsTheEditAndAFailedCheckFocusesItsEdit)
{
    DtiApp();
    test::TempWorld world;
    WriteOptions(QString());
    ScopedRecordingUi ui;
    TFormDtIMain form;
    form.show();
    ui.service.PushFile(world.File("dir/users.csv"));
    Find<QPushButton>(form, "Btn_ReadDB")->click();
    EXPECT_EQ(Find<QLineEdit>(form, "Ed_ReadDB")->text(), world.File("dir/users.csv"));
    ui.service.PushFile(world.File("new"));
    Find<QPushButton>(form, "Btn_NewDB")->click();
    EXPECT_EQ(Find<QLineEdit>(form, "Ed_NewDBName")->text(), world.File("new.kvdb"));
    ASSERT_GE(ui.service.Events().size(), 2u);
    EXPECT_EQ(ui.service.Events()[0].file.caption, "DB情報ファイルを開く");
    EXPECT_EQ(ui.service.Events()[1].file.caption, "新規DBの保存先とファイル名を指定");

    ui.service.Clear();
    EXPECT_FALSE(form.CheckInputData());
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"指定されたDB情報ファイルが存在しません。"});
    EXPECT_EQ(form.focusWidget(), Find<QLineEdit>(form, "Ed_ReadDB"));
    EXPECT_TRUE(form.isEnabled());
}

}  // namespace
}  // namespace kav

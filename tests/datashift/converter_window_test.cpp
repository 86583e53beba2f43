// The converter's windows where they differ from tokendesk's: the login that
// Escape does not close, the window a second start brings forward, and the
// wait form's caption during a run.

#include "card/ui/startup_form.h"
#include "core/result/kav_message_box.h"
#include "core/ui_qt/wait_form.h"
#include "datashift/ui/converter_login.h"
#include "platform/ui/window_activation.h"
#include "tests/datashift/qstring_print.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace kav {
namespace {

void App()
{
    static int argc = 1;
    static char name[] = "datashift_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

void PressEscape(QWidget& dialog)
{
    QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QCoreApplication::processEvents();
}

TEST(ConverterLogin, EscapeDoesNotCloseItButCancelDoes)
{
    App();
    ConverterLogin login;
    login.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(login.windowTitle(), "Kav DB Converter B管理者認証");
    ASSERT_TRUE(login.isVisible());
    PressEscape(login);
    EXPECT_TRUE(login.isVisible());

    login.findChild<QPushButton*>("Btn_Cancel")->click();
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(login.result(), QDialog::Rejected);

    // tokendesk's login keeps Escape as Cancel.
    TFormStartup shared;
    shared.open();
    QCoreApplication::processEvents();
    PressEscape(shared);
    EXPECT_FALSE(shared.isVisible());
    EXPECT_EQ(shared.result(), QDialog::Rejected);
}

TEST(ConverterLogin, ASecondStartBringsTheLoginForwardWhileItIsUp)
{
    App();
    QWidget mainWindow;
    ConverterLogin login;
    login.open();
    QCoreApplication::processEvents();
    platform::BringWindowForward(WindowToActivate(&login, &mainWindow));
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(mainWindow.isVisible());  // not shown behind the login before it was passed

    login.reject();
    platform::BringWindowForward(WindowToActivate(&login, &mainWindow));
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST(ConverterWaitForm, CarriesTheConverterCaption)
{
    App();
    SetProgramTitle(QString::fromUtf8(kDbConverterTitle));
    ShowWaitForm(QStringLiteral("処理中です..."));
    ASSERT_NE(FormWait, nullptr);
    EXPECT_EQ(FormWait->windowTitle(), "Kav DB Converter");
    CloseWaitForm();
    SetProgramTitle(QString::fromUtf8(kKeydeskTitle));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kav

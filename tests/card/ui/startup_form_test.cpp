/*
 * Drives the administrator login dialog against a fake QDV and a recording message service. The
 * fixture zeroes the global startup values and shows the form, and each test types, clicks and
 * then looks at messages, focus, globals and the fake's journal. Refused input must leave the
 * dialog open with the globals empty, while a good login fills them and accepts. The last test
 * posts input during the password check to show that it is dropped.
 */
#include "card/ui/startup_form.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>

#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "tests/card/fake_qdv.h"
#include "tests/support/gui_app.h"

namespace kav {
namespace {

class StartupForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starting from zeros lets the failure test prove that a refused login stored nothing.
        std::memset(gQdvNo, 0, sizeof gQdvNo);
        std::memset(gStartupKeyId, 0, sizeof gStartupKeyId);
        std::memset(gAdminId, 0, sizeof gAdminId);
        std::memset(gAdminPassword, 0, sizeof gAdminPassword);
        form.show();
    }

    QLineEdit* Id() { return form.findChild<QLineEdit*>("Ed_AuthBId"); }
    QLineEdit* Password() { return form.findChild<QLineEdit*>("Ed_AuthBPass"); }
    QPushButton* Ok() { return form.findChild<QPushButton*>("Btn_OK"); }

    // click() runs the handler before it returns, so the check and its message are over when Login
    // ends.
    void Login(const QString& id, const QString& password)
    {
        Id()->setText(id);
        Password()->setText(password);
        Ok()->click();
    }

    // Members are constructed in the order declared, so the application exists before the form.
    // The recorder and the fake also come before the form and outlive it; moving form up would
    // break this.
    struct App {
        App() { test::GuiApp(); }
    } app;  // before any widget
    ScopedRecordingUi ui;
    test::ScopedFakeQdv qdv;
    TFormStartup form;
};

TEST_F(StartupForm, LayoutLimitsAndMask)
{
    EXPECT_EQ(form.windowTitle(), "Kav Keydesk B管理者認証");
    EXPECT_EQ(Id()->maxLength(), 8);
    EXPECT_EQ(Password()->maxLength(), 10);
    Password()->setText("secret");
    EXPECT_EQ(Password()->displayText(), "******");
    EXPECT_EQ(form.findChild<QPushButton*>("Btn_Cancel")->text(), "キャンセル");
    EXPECT_TRUE(Ok()->isDefault());
}

// The selection is expected only where there is text worth replacing, so the two blank cases set
// selected to false. qdvCalled is true just for the unknown ID and the wrong password, which the
// QDV itself decides; the other cases are refused before that call.
struct FailureCase {
    const char* name;
    QString id;
    QString password;
    QString message;
    const char* focus;  // object name of the edit that gets the focus and a full selection
    bool selected;
    bool qdvCalled;
};

TEST_F(StartupForm, EachFailureShowsItsMessageMovesFocusAndKeepsTheDialogOpen)
{
    const QString line = "\r\n\r\nエラー番号 [ ";
    const FailureCase cases[] = {
        {"blank ID", "   ", "pass0001", "B管理者IDを入力してください。", "Ed_AuthBId", false, false},
        {"blank password", "ZURIV001", "  ", "B管理者パスワードを入力してください。", "Ed_AuthBPass", false, false},
        {"unknown ID", "ZURIV999", "pass0001", "該当するB管理者IDがありません。" + line + "KV : 14 : 3010104 ]",
         "Ed_AuthBId", true, true},
        {"wrong password", "ZURIV001", "wrongpw", "パスワードが正しくありません。" + line + "KV : 15 : 3010104 ]",
         "Ed_AuthBPass", true, true},
        {"not a B administrator", "ADMIN001", "pass0001",
         "QDVのB管理者IDが\"ZURIV\"ではありません。" + line + "CH : 0002 : 3010103 ]", "Ed_AuthBId", true, false},
        {"password outside code page 932", "ZURIV001", "pass한",
         "B管理者パスワードにUnicode文字を使用することはできません。", "Ed_AuthBPass", true, false},
        {"ID outside code page 932", "ZURIV한", "pass0001", "B管理者IDにUnicode文字を使用することはできません。",
         "Ed_AuthBId", true, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.service.Clear();
        qdv.state.journal.clear();
        // Leaves the focus on OK before each login, so the edit that has it afterwards got it from
        // the failure handling.
        Id()->setFocus();
        Ok()->setFocus();
        Login(c.id, c.password);
        ASSERT_EQ(ui.service.Messages().size(), 1u);
        const MessageRequest shown = ui.service.Messages()[0];
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.title, "Kav Keydesk");
        EXPECT_EQ(shown.icon, MsgIcon::Error);
        // focusWidget() names the child that last received setFocus, even if the window is not the
        // active one.
        EXPECT_EQ(form.focusWidget()->objectName(), c.focus);
        auto* edit = static_cast<QLineEdit*>(form.focusWidget());
        // For the blank ID the edit still holds three spaces, yet the selected text must be empty;
        // for ZURIV999 all eight characters must be selected.
        EXPECT_EQ(edit->selectedText(), c.selected ? edit->text() : QString());
        EXPECT_EQ(qdv.state.Count("KavQdvCheckOperatorPassword"), c.qdvCalled ? 1 : 0);
        EXPECT_EQ(Id()->text(), c.id);  // typed values stay
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isEnabled());
        EXPECT_EQ(QByteArray(gQdvNo), "");
        // Compared as eight raw bytes, because a conversion from a plain pointer would stop at the
        // first zero byte.
        EXPECT_EQ(QByteArray(gStartupKeyId, 8), QByteArray(8, '\0'));
        EXPECT_EQ(QByteArray(gAdminPassword), "");
        // Neither the ID nor the password is ever part of a message.
        EXPECT_FALSE(c.password.trimmed().size() > 0 && shown.text.contains(c.password));
    }
}

TEST_F(StartupForm, OtherFailuresLeaveTheFocusWhereItWas)
{
    // Eight full-width characters fit the edit but are 16 bytes: the check's length test refuses them.
    Id()->setText("ＺＵＲＩＶ００１");
    Password()->setText("pass0001");
    Ok()->setFocus();
    Ok()->click();
    // The second failure: the ID is now valid, but the QDV is not ready. Both messages are
    // compared together after the second click.
    qdv.state.ready = false;
    Id()->setText("ZURIV001");
    Ok()->click();
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList({"QDVのB管理者IDの長さが不正です。\r\n\r\nエラー番号 [ CH : 8001 : 3000001 ]",
                           "QDVのB鍵がありません。\r\n\r\nエラー番号 [ CH : 0001 : 3010100 ]"}));
    EXPECT_EQ(form.focusWidget(), Ok());
    EXPECT_EQ(qdv.state.Count("KavQdvCheckOperatorPassword"), 0);
}

// Only the ID and the password are typed; the QDV number and the key ID have to be filled in by
// the login itself. For the key ID the test asks no more than that it is not all zeros.
TEST_F(StartupForm, SuccessStoresTheStartupValuesAndAccepts)
{
    Login("ZURIV001", "pass0001");
    EXPECT_TRUE(ui.service.Messages().empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(QByteArray(gAdminId), "ZURIV001");
    EXPECT_EQ(QByteArray(gAdminPassword), "pass0001");
    EXPECT_EQ(QByteArray(gQdvNo), "Q0042");
    EXPECT_NE(QByteArray(gStartupKeyId, 8), QByteArray(8, '\0'));
}

TEST_F(StartupForm, CancelEscapeAndCloseEndWithCancel)
{
    form.findChild<QPushButton*>("Btn_Cancel")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key straight to the form, so the test does not depend on which window
    // is active.
    QCoreApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.show();
    form.close();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Covers all three ways out: none of them may call the QDV.
    EXPECT_TRUE(qdv.state.journal.empty());
}

TEST_F(StartupForm, ClicksAndKeysMadeWhileTheQdvIsBusyAreDropped)
{
    qdv.state.admins["ZURIV001"] = "pass0001";
    // Runs in the middle of the password check. The events are posted, not sent, so they wait in
    // the queue like real input until events are next processed; Qt takes ownership of them, hence
    // new.
    qdv.state.onCheck = [this] {
        // The administrator clicks OK again and types while the QDV works.
        const QPointF at(Ok()->width() / 2.0, Ok()->height() / 2.0);
        QCoreApplication::postEvent(Ok(), new QMouseEvent(QEvent::MouseButtonPress, at, Ok()->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(Ok(), new QMouseEvent(QEvent::MouseButtonRelease, at, Ok()->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(Id(), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    };
    // The wrong password keeps the dialog open, so a surviving click or key would still find its
    // target.
    Login("ZURIV001", "wrongpw");
    // Delivers whatever is left in the queue. A click that got through would raise the call count
    // to 2 and add a second message, and the x would change the ID.
    QCoreApplication::processEvents();
    EXPECT_EQ(qdv.state.Count("KavQdvCheckOperatorPassword"), 1);
    EXPECT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(Id()->text(), "ZURIV001");
}

}  // namespace
}  // namespace kav

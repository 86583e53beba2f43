#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/dialog_placement.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/center_dialog_hook.h"
#include "core/ui_qt/input_discard.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "core/ui_qt/wait_form.h"
#include "tests/support/gui_app.h"

namespace kav {
namespace {

class DialogCommon : public ::testing::Test {
protected:
    void SetUp() override { test::GuiApp(); }
    void TearDown() override { SetMessageOwner(nullptr); }
};

TEST_F(DialogCommon, BusyCursorRestoresThePreviousCursorAndNestedHourglassEndsAsArrow)
{
    ASSERT_EQ(ScreenCursor(), Qt::ArrowCursor);
    {
        const auto cross = BusyCursor(Qt::CrossCursor);
        {
            const auto busy = BusyCursor();
            EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
        }
        EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
    }
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    {
        const auto outer = BusyCursor(Qt::WaitCursor);
        {
            const auto inner = BusyCursor(Qt::WaitCursor);
        }
        // A saved hourglass comes back as the arrow.
        EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    }
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DialogCommon, WaitFormShowsTextOverOwnerAndClosesOnce)
{
    QWidget owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();
    SetMessageOwner(&owner);

    ShowWaitForm("処理中です。");
    ASSERT_TRUE(gWaitShown);
    ASSERT_NE(FormWait, nullptr);
    EXPECT_EQ(FormWait->windowTitle(), "Kav Keydesk");
    EXPECT_EQ(FormWait->findChild<QLabel*>("Pan_Wait")->text(), "処理中です。");
    EXPECT_EQ(FormWait->size(), QSize(394, 122));
    EXPECT_EQ(FormWait->pos(), PlaceWaitForm(owner.frameGeometry(), FormWait->size(), DesktopWorkArea(),
                                             QGuiApplication::primaryScreen()->geometry()));
    SetWaitFormText("エリア2");
    EXPECT_EQ(FormWait->Text(), "エリア2");

    CloseWaitForm();
    EXPECT_FALSE(gWaitShown);
    EXPECT_EQ(FormWait, nullptr);
    CloseWaitForm();  // a second close does nothing
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DialogCommon, WaitFormGoesToScreenCentreWhenOwnerIsDraggedOffTheLeft)
{
    QWidget owner;
    owner.setGeometry(-700, 100, 500, 400);  // centre well off the left edge
    SetMessageOwner(&owner);
    ShowWaitForm("x");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(FormWait->pos(), CenterOver(screen, FormWait->size()));
    CloseWaitForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class EditDialog : public KavDialog {
public:
    EditDialog()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        other = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(other);
    }
    QLineEdit* edit;
    QLineEdit* other;
};

TEST_F(DialogCommon, AnyEndOtherThanOkIsCancelAndDialogBecomesMessageOwner)
{
    for (int end = 0; end < 4; ++end) {
        EditDialog dialog;
        dialog.show();
        EXPECT_EQ(MessageOwner(), &dialog);
        switch (end) {
            case 0: {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&dialog, &escape);
                break;
            }
            case 1:
                dialog.close();
                break;
            case 2:
                dialog.done(7);
                break;
            case 3:
                dialog.accept();
                break;
        }
        SCOPED_TRACE(end);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), end == 3 ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(DialogCommon, EditTakesFocusColourWhileFocusedAndButtonFaceWhenDisabled)
{
    EditDialog dialog;
    dialog.show();
    const QColor window = QPalette().color(QPalette::Active, QPalette::Base);
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(dialog.edit, &in);
    EXPECT_EQ(dialog.edit->palette().color(QPalette::Active, QPalette::Base), kFocusColour);
    EXPECT_EQ(dialog.other->palette().color(QPalette::Active, QPalette::Base), window);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(dialog.edit, &out);
    EXPECT_EQ(dialog.edit->palette().color(QPalette::Active, QPalette::Base), window);
    EXPECT_EQ(dialog.edit->palette().color(QPalette::Disabled, QPalette::Base),
              dialog.edit->palette().color(QPalette::Active, QPalette::Button));
}

void PostClick(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

TEST_F(DialogCommon, InputQueuedDuringABusyRunIsDroppedNotDeliveredLater)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("OK", &window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    PostClick(button);
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    DiscardPendingInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->text(), "");

    {
        const InputDiscardScope busy;
        PostClick(button);
        QCoreApplication::processEvents();  // a run pumping its own messages
        EXPECT_EQ(clicks, 0);
    }

    // Without a busy run the same input acts.
    PostClick(button);
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->text(), "a");
}

TEST_F(DialogCommon, HookCentresMessageBoxesOverTheMessageOwnerOnly)
{
    const CenterDialogHook hook;
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 780, 580);
    mainWindow.show();
    QWidget dialog;
    dialog.setGeometry(300, 200, 300, 200);
    dialog.show();
    SetMessageOwner(&dialog);

    QMessageBox box(QMessageBox::Critical, "Kav Keydesk", "テスト");
    box.show();
    const QPoint expected = PlaceDialog(dialog.frameGeometry(), box.frameGeometry().size(), DesktopWorkArea(),
                                        QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(box.frameGeometry().topLeft(), expected);
    EXPECT_EQ(expected, CenterOver(dialog.frameGeometry(), box.frameGeometry().size()));
    box.hide();

    QWidget other(nullptr, Qt::Dialog);
    other.setGeometry(5, 6, 100, 100);
    other.show();
    EXPECT_EQ(other.geometry().topLeft(), QPoint(5, 6));

    QWidget reader(nullptr, Qt::Dialog);
    reader.setWindowTitle(QString::fromUtf8(kReaderSelectTitle));
    reader.setGeometry(5, 6, 100, 100);
    reader.show();
    EXPECT_EQ(reader.frameGeometry().topLeft(), CenterOver(dialog.frameGeometry(), reader.frameGeometry().size()));
}

TEST_F(DialogCommon, ConverterHookLeavesTheReaderSelectionWindowAlone)
{
    const CenterDialogHook hook(false);
    QWidget owner;
    owner.setGeometry(300, 200, 300, 200);
    owner.show();
    SetMessageOwner(&owner);
    QWidget reader(nullptr, Qt::Dialog);
    reader.setWindowTitle(QString::fromUtf8(kReaderSelectTitle));
    reader.setGeometry(5, 6, 100, 100);
    reader.show();
    EXPECT_EQ(reader.geometry().topLeft(), QPoint(5, 6));
}

}  // namespace
}  // namespace kav

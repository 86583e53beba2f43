// The status bar's path field: its caret steps, its place beside the two
// panels and the end of the path kept in view.
#include "app/caret_steps.h"
#include "app/ui/kav_edit.h"
#include "core/ui_qt/message_owner.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolTip>

namespace kav {
namespace {

TEST(CaretSteps, HidesAndShowsInPairs)
{
    const CaretContext inFront{true, true};
    const CaretContext elsewhere{true, false};
    const CaretContext dialogInFront{false, true};
    struct Case {
        bool hidden;
        CaretEvent event;
        CaretContext context;
        CaretAction action;
        bool hiddenAfter;
    } cases[] = {
        {false, CaretEvent::MouseDown, inFront, CaretAction::Hide, true},
        {true, CaretEvent::MouseDown, inFront, CaretAction::None, true},  // never hidden twice
        {true, CaretEvent::FocusLost, elsewhere, CaretAction::Show, false},
        {false, CaretEvent::AppActivated, inFront, CaretAction::Hide, true},
        {true, CaretEvent::AppActivated, inFront, CaretAction::None, true},
        {false, CaretEvent::AppActivated, elsewhere, CaretAction::None, false},
        {false, CaretEvent::AppActivated, dialogInFront, CaretAction::None, false},
        {true, CaretEvent::AppDeactivated, inFront, CaretAction::Show, false},
        {true, CaretEvent::AppDeactivated, elsewhere, CaretAction::None, true},
        {true, CaretEvent::AppDeactivated, dialogInFront, CaretAction::None, true},
    };
    for (const Case& c : cases) {
        bool hidden = c.hidden;
        EXPECT_EQ(CaretStep(hidden, c.event, c.context), c.action) << static_cast<int>(c.event);
        EXPECT_EQ(hidden, c.hiddenAfter) << static_cast<int>(c.event);
    }
}

using PathFieldTest = test::OpenWindowTest;

TEST_F(PathFieldTest, SitsRightOfTheFixedPanelsAndKeepsTheEndOfThePathInView)
{
    auto* field = window->findChild<KavEdit*>("Ed_StatusBar");
    auto* bar = window->findChild<QStatusBar*>("StatusBar_Main");
    ASSERT_TRUE(field->text().endsWith("users.kvdb"));
    for (int width : {1100, 760}) {
        window->resize(width, 500);
        ASSERT_TRUE(test::WaitUntil([&] { return bar->width() == window->width(); }, 2000));
        QApplication::processEvents();
        // Panels as created for the designed width 694: 267 and 136.
        EXPECT_EQ(window->findChild<QLabel*>("StatusBar_Panel0")->width(), 267);
        EXPECT_EQ(window->findChild<QLabel*>("StatusBar_Panel1")->width(), 136);
        EXPECT_EQ(field->x(), 267 + 136 + 4);
        EXPECT_EQ(field->y(), 3);
        EXPECT_EQ(field->width(), bar->width() - 267 - 136 - 8);
        EXPECT_EQ(field->cursorPosition(), field->text().size());
    }
}

// A path longer than the field loses its beginning to "…" instead of
// showing half a glyph at the field's left edge; the hints show it whole.
TEST_F(PathFieldTest, ALongPathLosesItsBeginningToAnEllipsis)
{
    auto* field = window->findChild<KavEdit*>("Ed_StatusBar");
    auto* bar = window->findChild<QStatusBar*>("StatusBar_Main");
    const QString path = field->toolTip();
    ASSERT_TRUE(path.endsWith("users.kvdb"));
    for (int width : {520, 1100}) {
        SCOPED_TRACE(width);
        window->resize(width, 500);
        ASSERT_TRUE(test::WaitUntil([&] { return bar->width() == window->width(); }, 2000));
        QApplication::processEvents();
        const QString shown = field->text();
        const QFontMetrics metrics = field->fontMetrics();
        // The field's room: its width less the edit's own margins.
        const bool fits = metrics.horizontalAdvance(path) <= field->contentsRect().width() - 6;
        if (fits) {
            EXPECT_EQ(shown, path);
        } else {
            EXPECT_TRUE(shown.startsWith(u'…')) << shown.toStdString();
        }
        EXPECT_EQ(fits, width == 1100) << "the narrow window shortens the path, the wide one not";
        EXPECT_LE(metrics.horizontalAdvance(shown), field->contentsRect().width() - 4);
        EXPECT_TRUE(shown.endsWith("users.kvdb"));
        // Over the field and over the bar right of the panels: the whole path.
        const QPoint over(bar->width() - 10, bar->height() / 2);
        QHelpEvent help(QEvent::ToolTip, over, bar->mapToGlobal(over));
        QApplication::sendEvent(bar, &help);
        EXPECT_EQ(QToolTip::text(), path);
        QToolTip::hideText();
        EXPECT_EQ(field->toolTip(), path);
    }
}

// A copy from the field takes the path, not the "…" the field shows for its
// beginning: by Ctrl+C and by the field's menu, all of it or a part.
TEST_F(PathFieldTest, ACopyTakesThePathWholeWhereTheFieldShortensIt)
{
    auto* field = window->findChild<KavEdit*>("Ed_StatusBar");
    auto* bar = window->findChild<QStatusBar*>("StatusBar_Main");
    const QString path = field->toolTip();
    window->resize(520, 500);
    ASSERT_TRUE(test::WaitUntil([&] { return bar->width() == window->width(); }, 2000));
    QApplication::processEvents();
    const QString shown = field->text();
    ASSERT_TRUE(shown.startsWith(u'…')) << shown.toStdString();
    const int hidden = static_cast<int>(path.size() - shown.size() + 1);  // the characters the "…" stands for
    const int all = static_cast<int>(shown.size());
    const struct {
        const char* what;
        int start;
        int length;
        bool byMenu;
        QString copied;
    } cases[] = {
        {"all, Ctrl+C", 0, all, false, path},
        {"all, the field's menu", 0, all, true, path},
        {"the file name", all - 10, 10, false, QStringLiteral("users.kvdb")},
        {"the \"…\" and the character after it", 0, 2, true, path.left(hidden + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::clipboard()->clear();
        field->setSelection(c.start, c.length);
        if (c.byMenu) {
            ASSERT_TRUE(test::ChooseEditMenuItem(field, "&Copy"));
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
            QApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(field->text(), shown) << "the field shows what it showed";
    }
}

TEST_F(PathFieldTest, ClickHidesTheCaretFocusLossAndDeactivationShowIt)
{
    auto* field = window->findChild<KavEdit*>("Ed_StatusBar");
    SetMessageOwner(window.get());
    field->setFocus();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_TRUE(field->CaretHidden());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
    EXPECT_FALSE(field->CaretHidden());

    // The field keeps the window's focus while the application comes and goes.
    ASSERT_EQ(window->focusWidget(), field);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(field->CaretHidden());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(field->CaretHidden());
}

}  // namespace
}  // namespace kav

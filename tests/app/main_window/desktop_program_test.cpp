// tokendesk as a desktop program: the list readable after the first
// showing, a minimum size that clips nothing, and Qt's own texts in Japanese.
#include "app/ui/kav_edit.h"
#include "app/ui/startup/startup_dialogs.h"
#include "app/ui/user_list_view.h"
#include "core/state/kav_global.h"
#include "core/ui_qt/qt_translations.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

namespace kav {
namespace {

using DesktopProgramTest = test::OpenWindowTest;

TEST_F(DesktopProgramTest, ShownColumnsFillTheListAfterShowing)
{
    auto* view = window->findChild<UserListView*>("ListView_Users");
    const int available = view->viewport()->width();
    ASSERT_GT(available, 300);
    int total = 0;
    int shown = 0;
    for (int c = 0; c < kUserListColumnCount; ++c) {
        const int width = view->columnWidth(c);
        if (width == 0) {
            continue;
        }
        ++shown;
        total += width;
        // A caption fits its column: no header reads "…".
        const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GT(width, view->horizontalHeader()->fontMetrics().horizontalAdvance(caption)) << c;
    }
    // The database's default choice: name, last update, key state, serial, expiry.
    EXPECT_EQ(shown, 5);
    // Their divisors share out 96.8 % of the width: the columns fill the list
    // up to a few pixels and never run past it.
    EXPECT_LE(total, available);
    EXPECT_GE(total, available * 95 / 100);
}

TEST_F(DesktopProgramTest, AtItsMinimumSizeNothingIsClippedOrOverlaps)
{
    const QSize minimum = window->minimumSize();
    ASSERT_GT(minimum.width(), 0);
    window->resize(1, 1);
    ASSERT_TRUE(test::WaitUntil([&] { return window->size() == minimum; }, 2000)) << window->width();
    QApplication::processEvents();

    QList<QWidget*> controls;
    for (QLabel* label : window->findChild<QWidget*>("CentralPanel")->findChildren<QLabel*>()) {
        controls << label;
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        controls << button;
    }
    for (QWidget* w : controls) {
        if (!w->isVisible()) {
            continue;
        }
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->objectName().toStdString();
        for (QWidget* other : controls) {
            if (other != w && other->isVisible() && other->parentWidget() == w->parentWidget()) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << w->objectName().toStdString() << " / " << other->objectName().toStdString();
            }
        }
    }
    // Every menu title stays in the bar (none moves into an overflow button).
    QMenuBar* bar = window->menuBar();
    const QList<QAction*> menus = bar->actions();
    ASSERT_EQ(menus.size(), 6);
    EXPECT_LE(bar->actionGeometry(menus.last()).right(), bar->width());
    EXPECT_FALSE(bar->actionGeometry(menus.last()).isEmpty());
}

TEST(QtTranslations, StandardButtonsReadInJapanese)
{
    test::App();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator* translator = InstallQtTranslations(test::App());
    ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are not installed";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    const auto text = [&box](QMessageBox::StandardButton b) {
        return box.button(b)->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    };
    EXPECT_EQ(text(QMessageBox::Yes), "はい");
    EXPECT_EQ(text(QMessageBox::No), "いいえ");
    EXPECT_EQ(text(QMessageBox::Cancel), "キャンセル");
    EXPECT_EQ(text(QMessageBox::Ok), "OK");
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(VersionDialog, ShowsAPictureOfItsOwn)
{
    test::App();
    TFormVersion form;
    form.Prepare("1.0.1.36", {});
    form.show();
    QApplication::processEvents();
    const auto* image = form.findChild<QLabel*>("Image1");
    ASSERT_TRUE(image->isVisible());
    const QImage picture = image->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 64);
    // Not an empty square: the middle of the picture is painted.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0);
    form.hide();
}

TEST_F(DesktopProgramTest, ReloadsAfterCommandsSearchWhatWasSearched)
{
    AddUser("abc");
    AddUser("xyz");
    auto* name = window->findChild<KavEdit*>("Ed_UserName");
    name->setText("abc");
    window->Search();
    ASSERT_EQ(window->UserList().Count(), 1);
    // Typed after the search, not searched: a reload keeps to "abc".
    name->setText("xyz");
    CommandCode = 201;
    ASSERT_TRUE(window->PrepareCommand());
    window->RefreshAfterCommand();
    ASSERT_EQ(window->UserList().Count(), 1);
    EXPECT_EQ(window->UserList().Get(0).UserName(), "abc");
}

}  // namespace
}  // namespace kav

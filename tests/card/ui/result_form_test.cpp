/*
 * Checks that the result dialog fetches its rows from a callback on showing and puts them into a
 * three-column table. SetSource installs the callback, and the caption depends on the globals
 * CommandCode and gRemoteMode, so all three are set before show(). One form is shown twice, first
 * with three rows and then with none.
 */
#include "card/ui/result_form.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "core/state/kav_global.h"
#include "tests/support/gui_app.h"

namespace kav {
namespace {

TEST(ResultForm, ShowsTheRowsOfTheRunWithCaptionAndColumns)
{
    test::GuiApp();
    TFormResult form;
    form.setWindowTitle("before");
    int showings = 0;
    form.SetSource([&] {
        ++showings;
        ResultFill fill;
        // The leading number of a row is not its place in the list: the entry numbered 4 is
        // expected at index 2, and the three columns hold only the texts.
        fill.rows = {{0, "標準エリア1", "成功", {}},
                     {1, "SALES", "失敗", "エラーです。 エラー番号"},
                     {4, "ログオンエリア", "中止", {}}};
        return fill;
    });
    CommandCode = 311;
    gRemoteMode = false;
    form.show();
    EXPECT_EQ(showings, 1);
    EXPECT_EQ(form.windowTitle(), "before");  // 311 keeps the caption
    auto* list = form.findChild<QTableWidget*>("ListView_CarvoResult");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "エリア");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "ステータス");
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "エラーメッセージ");
    ASSERT_EQ(list->rowCount(), 3);
    QApplication::processEvents();
    // The columns hold their texts.
    EXPECT_GT(list->columnWidth(0), list->fontMetrics().horizontalAdvance("ログオンエリア"));
    EXPECT_GT(list->columnWidth(2), list->fontMetrics().horizontalAdvance("エラーです。 エラー番号"));
    EXPECT_EQ(list->item(1, 0)->text(), "SALES");
    EXPECT_EQ(list->item(1, 1)->text(), "失敗");
    EXPECT_EQ(list->item(1, 2)->text(), "エラーです。 エラー番号");
    EXPECT_EQ(list->item(2, 1)->text(), "中止");
    EXPECT_FALSE(list->editTriggers() & QAbstractItemView::AllEditTriggers);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);

    form.findChild<QPushButton*>("Btn_Close")->click();
    EXPECT_FALSE(form.isVisible());

    // Each showing rebuilds the list; the caption follows the command.
    CommandCode = 304;
    gRemoteMode = true;
    form.SetSource([] { return ResultFill{}; });
    form.show();
    // The table still held three rows when the form was closed, so zero proves that they were
    // removed.
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(form.windowTitle(), "リモート発行者パスワード変更");
    form.close();
    // Both are globals, so they are reset for later tests.
    CommandCode = 0;
    gRemoteMode = false;
}

}  // namespace
}  // namespace kav

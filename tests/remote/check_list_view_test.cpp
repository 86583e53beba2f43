// The checkable list as a user sees it: marks by mouse, Space and Ctrl+A, the
// select-all commands' enabling, header sort and column auto-fit.

#include "remote/ui/check_list_view.h"
#include "tests/support/gui_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kav {
namespace {

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

void Click(QWidget* widget, Qt::MouseButton button, const QPoint& pos)
{
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

struct ViewRow {
    bool FChecked = true;
    QString name;
    QString group;
    QString ColumnText(int column) const { return column == 0 ? name : group; }
};

class CheckListViewTest : public ::testing::Test {
protected:
    CheckListViewTest()
    {
        auto* layout = new QVBoxLayout(&window);
        view = new CheckListView(&window);
        selectAll = new QPushButton("全選択", &window);
        deselectAll = new QPushButton("全解除", &window);
        layout->addWidget(view);
        layout->addWidget(selectAll);
        layout->addWidget(deselectAll);
        selectAllAction = new QAction("全てにチェックを入れる(&S)", &window);
        deselectAllAction = new QAction("全てのチェックを外す(&D)", &window);
        view->SetRows(rows, {"Kavユーザー名", "グループ"}, true, &sort);
        view->BindMarkCommands({selectAll, selectAllAction}, {deselectAll, deselectAllAction});
        window.resize(400, 300);
    }

    void Fill(const QList<std::pair<QString, bool>>& names)
    {
        rows.Clear();
        for (const auto& [name, checked] : names) {
            rows.Add(ViewRow{checked, name, "g-" + name});
        }
        view->Reload();
    }

    void Show()
    {
        window.show();
        QApplication::processEvents();
        view->setFocus();
    }

    QList<bool> Marks() const
    {
        QList<bool> marks;
        for (int i = 0; i < rows.Count(); ++i) {
            marks << rows.Checked(i);
        }
        return marks;
    }

    // What the user sees of the four select-all commands.
    std::array<bool, 4> Enabled() const
    {
        return {selectAll->isEnabled(), selectAllAction->isEnabled(), deselectAll->isEnabled(),
                deselectAllAction->isEnabled()};
    }

    QApplication& app = test::GuiApp();
    QWidget window;
    TRowList<ViewRow> rows;
    CheckListSortState sort;
    CheckListView* view;
    QPushButton* selectAll;
    QPushButton* deselectAll;
    QAction* selectAllAction;
    QAction* deselectAllAction;
};

TEST_F(CheckListViewTest, SpaceFlipsEverySelectedRowAndUpdatesTheCommands)
{
    Fill({{"a", true}, {"b", false}, {"c", false}, {"d", false}});
    Show();
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{true, true, true, true}));

    view->selectRow(0);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    int changes = 0;
    QObject::connect(view, &CheckListView::MarksChanged, [&] { ++changes; });
    Key(view, Qt::Key_Space);
    EXPECT_EQ(Marks(), (QList<bool>{false, true, true, false}));
    EXPECT_EQ(changes, 1);

    view->selectRow(3);
    Key(view, Qt::Key_Space);
    EXPECT_EQ(Marks(), (QList<bool>{false, true, true, true}));
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{true, true, true, true}));
    view->selectRow(0);
    Key(view, Qt::Key_Space);
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{false, false, true, true}));
}

TEST_F(CheckListViewTest, CtrlAChecksEveryRowAndDoesNothingOnAnEmptyList)
{
    Fill({});
    Show();
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{false, false, false, false}));
    int changes = 0;
    QObject::connect(view, &CheckListView::MarksChanged, [&] { ++changes; });
    Key(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{false, false, false, false}));

    Fill({{"a", false}, {"b", false}, {"c", true}});
    Key(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Marks(), (QList<bool>{true, true, true}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{false, false, true, true}));
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());  // marks, not the selection
}

TEST_F(CheckListViewTest, CommandsAndMouseChangeTheMarks)
{
    Fill({{"a", true}, {"b", true}});
    Show();
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{false, false, true, true}));

    deselectAll->click();
    EXPECT_EQ(Marks(), (QList<bool>{false, false}));
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{true, true, false, false}));
    selectAllAction->trigger();
    EXPECT_EQ(Marks(), (QList<bool>{true, true}));

    // A left click on the second row's check mark flips that row only; a
    // click elsewhere in the row does not.
    const QRect cell = view->visualRect(view->model()->index(1, 0));
    const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const QPoint onMark(cell.left() + indicator / 2 + 4, cell.center().y());
    Click(view->viewport(), Qt::LeftButton, onMark);
    EXPECT_EQ(Marks(), (QList<bool>{true, false}));
    EXPECT_EQ(Enabled(), (std::array<bool, 4>{true, true, true, true}));
    Click(view->viewport(), Qt::RightButton, onMark);
    Click(view->viewport(), Qt::LeftButton, QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(Marks(), (QList<bool>{true, false}));
}

TEST_F(CheckListViewTest, HeaderClickSortsAndTheDividerFitsTheColumn)
{
    Fill({{"b", true}, {"a", true}, {"c", false}});
    Show();
    QHeaderView* header = view->horizontalHeader();
    Click(header->viewport(), Qt::LeftButton, QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "c");
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    view->SortByColumn(0);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "a");

    rows.Get(1).group = "a much longer group text than any caption";
    view->setColumnWidth(1, 10);
    view->AutoFitColumn(1);
    const int textWidth = view->fontMetrics().horizontalAdvance(rows.Get(1).group);
    EXPECT_GE(view->columnWidth(1), textWidth + 20);
    EXPECT_LE(view->columnWidth(1), textWidth + 40);
    view->setColumnWidth(1, 0);
    view->AutoFitColumn(1);
    EXPECT_EQ(view->columnWidth(1), 0);  // a hidden column stays hidden

    // The first column of a checkable list also makes room for the mark.
    view->AutoFitColumn(0);
    const int caption = header->fontMetrics().horizontalAdvance("Kavユーザー名");
    EXPECT_GT(view->columnWidth(0), caption + 20);
}

}  // namespace
}  // namespace kav

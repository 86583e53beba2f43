#include "app/ui/user_list_view.h"

#include "core/ui_qt/column_fit.h"
#include "core/ui_qt/list_columns.h"

#include <QHeaderView>

namespace kav {

UserListView::UserListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    UseLineHighRows(this);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit HeaderContextMenuRequested(horizontalHeader()->mapToGlobal(pos)); });
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, &UserListView::OnDividerDoubleClicked);
}

void UserListView::OnDividerDoubleClicked(int logicalIndex)
{
    QWidget* owner = window();
    owner->setEnabled(false);
    AutoFitColumn(logicalIndex);
    owner->setEnabled(true);
}

void UserListView::AutoFitColumn(int column)
{
    if (!model() || columnWidth(column) == 0) {
        return;
    }
    const int widest = WidestColumnText(*this, column);
    setColumnWidth(column, widest + 15);
}

}  // namespace kav

#include "app/ui/user_list_view.h"

#include "core/ui/kav_ui.h"

#include <QApplication>
#include <QFontMetrics>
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
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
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
    const QFontMetrics header(horizontalHeader()->font());
    int widest = header.horizontalAdvance(model()->headerData(column, Qt::Horizontal).toString());
    for (int row = model()->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = model()->index(row, column);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : this->font());
        widest = std::max(widest, metrics.horizontalAdvance(index.data().toString()));
        if (row % 1000 == 0) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    setColumnWidth(column, widest + 15);
}

}  // namespace kav

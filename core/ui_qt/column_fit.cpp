#include "core/ui_qt/column_fit.h"

#include "core/ui_qt/busy_cursor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace kav {

int WidestColumnText(const QTableView& view, int column)
{
    const QAbstractItemModel* model = view.model();
    const QFontMetrics header(view.horizontalHeader()->font());
    int widest = header.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString());
    const auto busy = BusyCursor(Qt::WaitCursor);
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = model->index(row, column);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view.font());
        widest = std::max(widest, metrics.horizontalAdvance(index.data().toString()));
        if (row % 1000 == 0) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return widest;
}

}  // namespace kav

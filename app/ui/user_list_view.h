#pragma once
// The main list's view: whole-row selection, grid lines, read-only; a double
// click on a header divider fits the column to its widest text instead of
// the default.

#include <QTableView>

namespace kav {

class UserListView : public QTableView {
    Q_OBJECT
public:
    explicit UserListView(QWidget* parent = nullptr);

    // Fits a shown column to its caption and every row's text; a hidden
    // column (width 0) stays hidden.
    void AutoFitColumn(int column);

signals:
    void HeaderContextMenuRequested(const QPoint& globalPos);

private:
    void OnDividerDoubleClicked(int logicalIndex);
};

}  // namespace kav

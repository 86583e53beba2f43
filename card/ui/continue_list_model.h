#pragma once
// The continuous issue's list as a table: the rows of TContinueDataList with
// a tick in the first column.

#include "card/driver/kav_continue_list.h"

#include <QAbstractTableModel>

namespace kav {

class ContinueListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ContinueListModel(TContinueDataList& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the rows changed as a whole (load, sort).
    void Reset();
    // After one row or all ticks changed.
    void RowChanged(int row);
    void AllChanged();

signals:
    void TickChanged();

private:
    TContinueDataList& m_rows;
};

}  // namespace kav

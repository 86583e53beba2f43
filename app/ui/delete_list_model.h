#pragma once
// The bulk-deletion list as a table: name (with its check mark), serial
// number and status, over the dialog's TDeleteDataList.

#include "app/delete_list.h"

#include <QAbstractTableModel>

namespace kav {

class DeleteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DeleteListModel(TDeleteDataList& list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset();

signals:
    // A row's mark was toggled by a click on it.
    void CheckToggled();

private:
    TDeleteDataList& m_list;
};

}  // namespace kav

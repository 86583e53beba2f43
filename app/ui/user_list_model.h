#pragma once
// The user list as a Qt model: the view asks for the rows it shows, the rows
// live only in TUserDataList.

#include "app/users/user_list_data.h"

#include <QAbstractTableModel>
#include <QFont>

namespace kav {

class UserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit UserListModel(TUserDataList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list changed as a whole (load, sort, deletion): the view asks again.
    void Reset();
    // The count the view shows; rows beyond it stay unseen until Reset.
    void SetItemCount(int count);
    // One row's texts changed.
    void RowChanged(int row);
    void SetSerialFont(const QFont& font) { m_serialFont = font; }

private:
    TUserDataList& m_list;
    int m_count = 0;
    QFont m_serialFont;
};

}  // namespace kav

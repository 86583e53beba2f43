#include "app/ui/delete_list_model.h"

namespace kav {

DeleteListModel::DeleteListModel(TDeleteDataList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

int DeleteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.size());
}

int DeleteListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kDeleteColumnCount;
}

QVariant DeleteListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TDeleteDataItem& item = m_list[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return DeleteColumnText(item, index.column());
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return item.checked ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool DeleteListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= rowCount()) {
        return false;
    }
    m_list[static_cast<size_t>(index.row())].checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit CheckToggled();
    return true;
}

Qt::ItemFlags DeleteListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant DeleteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kCaptions[kDeleteColumnCount] = {"Kavユーザー名", "シリアル番号", "状態"};
    return section >= 0 && section < kDeleteColumnCount ? QString::fromUtf8(kCaptions[section]) : QVariant();
}

void DeleteListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

}  // namespace kav

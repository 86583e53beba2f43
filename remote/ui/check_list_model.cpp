#include "remote/ui/check_list_model.h"

namespace kav {

CheckListModel::CheckListModel(CheckRowSource& rows, const QStringList& captions, bool checkable, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_captions(captions), m_checkable(checkable), m_count(rows.Count())
{
}

int CheckListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int CheckListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count || index.row() >= m_rows.Count()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_rows.Text(index.row(), index.column());
    }
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0) {
        return m_rows.Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool CheckListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0 || index.row() >= m_rows.Count()) {
        return false;
    }
    m_rows.SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit MarkToggled(index.row());
    return true;
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_checkable && index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant CheckListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_captions.size()) {
        return m_captions.at(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CheckListModel::Reset()
{
    beginResetModel();
    m_count = m_rows.Count();
    endResetModel();
}

void CheckListModel::MarksChanged(const QList<int>& rows)
{
    if (m_count == 0) {
        return;
    }
    if (rows.isEmpty()) {
        emit dataChanged(index(0, 0), index(m_count - 1, 0), {Qt::CheckStateRole});
        return;
    }
    for (const int row : rows) {
        emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    }
}

}  // namespace kav

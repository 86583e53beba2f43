#include "app/ui/user_list_model.h"

namespace kav {

UserListModel::UserListModel(TUserDataList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list)
{
    m_serialFont.setFamilies(
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
}

int UserListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int UserListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kUserListColumnCount;
}

QVariant UserListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count || index.row() >= m_list.Count()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return m_list.Get(index.row()).texts[static_cast<size_t>(index.column())];
        case Qt::TextAlignmentRole:
            if (index.column() >= ColStd1 && index.column() <= ColExt1 + 2) {
                return QVariant::fromValue(Qt::AlignCenter);
            }
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (index.column() == ColSerialNo) {
                return m_serialFont;
            }
            return {};
        default:
            return {};
    }
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return UserListColumnCaption(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void UserListModel::Reset()
{
    beginResetModel();
    m_count = m_list.Count();
    endResetModel();
}

void UserListModel::SetItemCount(int count)
{
    beginResetModel();
    m_count = count;
    endResetModel();
}

void UserListModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kUserListColumnCount - 1));
}

}  // namespace kav

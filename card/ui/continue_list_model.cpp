#include "card/ui/continue_list_model.h"

namespace kav {
namespace {

const char* const kHeaders[kContinueColumns] = {
    "Kavユーザー名", "標準1", "標準2", "標準3", "標準4", "ログオンエリア", "ユーザーエリア", "拡張1", "拡張2", "拡張3",
    "シリアル番号", "最終更新日時"};

}  // namespace

ContinueListModel::ContinueListModel(TContinueDataList& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

int ContinueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContinueListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kContinueColumns;
}

QVariant ContinueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) {
        return {};
    }
    const TContinueDataItem& item = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        return item.Column(index.column());
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return item.FChecked ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::TextAlignmentRole && index.column() >= 1 && index.column() <= 9) {
        return int(Qt::AlignCenter);
    }
    return {};
}

bool ContinueListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= int(m_rows.size())) {
        return false;
    }
    m_rows[std::size_t(index.row())].FChecked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit TickChanged();
    return true;
}

Qt::ItemFlags ContinueListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant ContinueListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kContinueColumns) {
        return QString::fromUtf8(kHeaders[section]);
    }
    return {};
}

void ContinueListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void ContinueListModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kContinueColumns - 1));
}

void ContinueListModel::AllChanged()
{
    if (!m_rows.empty()) {
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, kContinueColumns - 1));
    }
}

}  // namespace kav

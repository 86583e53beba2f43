#pragma once
// The Qt model over a row list (bulk/kav_row_list.h): the view asks for the
// texts of the rows it paints; the rows live only in the row list. With check
// marks, the first column carries each row's mark as its check state.

#include "bulk/kav_row_list.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace kav {

class CheckListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CheckListModel(CheckRowSource& rows, const QStringList& captions, bool checkable, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    [[nodiscard]] CheckRowSource& Rows() { return m_rows; }
    [[nodiscard]] bool Checkable() const { return m_checkable; }
    // The row list changed as a whole (filled, sorted, cleared).
    void Reset();
    // The marks of these rows changed (all rows when empty).
    void MarksChanged(const QList<int>& rows = {});

signals:
    // A mark was changed through the model (a click on a check mark).
    void MarkToggled(int row);

private:
    CheckRowSource& m_rows;
    QStringList m_captions;
    bool m_checkable;
    int m_count = 0;
};

}  // namespace kav

#pragma once
// The bulk-deletion list as the rows of the checkable list model: name (with
// its check mark), serial number and status, over the dialog's
// TDeleteDataList.

#include "app/delete_list.h"
#include "bulk/kav_row_list.h"

namespace kav {

class DeleteRowSource final : public CheckRowSource {
public:
    explicit DeleteRowSource(TDeleteDataList& list) : m_list(list) {}

    [[nodiscard]] int Count() const override { return static_cast<int>(m_list.size()); }
    [[nodiscard]] QString Text(int row, int column) const override;
    [[nodiscard]] bool Checked(int row) const override { return m_list.at(static_cast<size_t>(row)).checked; }
    void SetChecked(int row, bool checked) override { m_list.at(static_cast<size_t>(row)).checked = checked; }
    void Reorder(const std::vector<int>& order) override;

private:
    TDeleteDataList& m_list;
};

}  // namespace kav

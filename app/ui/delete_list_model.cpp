#include "app/ui/delete_list_model.h"

namespace kav {

QString DeleteRowSource::Text(int row, int column) const
{
    return DeleteColumnText(m_list.at(static_cast<size_t>(row)), column);
}

void DeleteRowSource::Reorder(const std::vector<int>& order)
{
    TDeleteDataList sorted;
    sorted.reserve(order.size());
    for (const int from : order) {
        sorted.push_back(std::move(m_list.at(static_cast<size_t>(from))));
    }
    m_list = std::move(sorted);
}

}  // namespace kav

#pragma once
// The list of the bulk-deletion dialog: the users that have nothing on a
// card, each with its check mark and its status ("削除" once its deletion
// is committed), and the order its column headers sort it in.

#include "core/state/kav_global.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kav {

struct TDeleteDataItem {
    bool checked = true;
    QString userName;
    QString serialNo;
    QString status;  // empty, or "削除"
    uint16_t issueStatus = 0;
    std::array<int32_t, kAreaCount> areaIds{};

    bool Deleted() const { return !status.isEmpty(); }
};

using TDeleteDataList = std::vector<TDeleteDataItem>;

inline constexpr int kDeleteColumnCount = 3;  // name, serial number, status

// Whether a user row is listed: key status 0, or a key status other than 2,
// 3 and 6 with none of the nine areas set.
[[nodiscard]] bool IsBulkDeletable(int keyStatus, const std::array<int32_t, kAreaCount>& areaIds);

// The text of a column of a row.
[[nodiscard]] const QString& DeleteColumnText(const TDeleteDataItem& item, int column);

// A header click toggles that column's reverse flag and sorts the rows.
struct DeleteSortState {
    std::array<bool, kDeleteColumnCount> reverse{};
    int lastColumn = -1;
};
void SortDeleteList(TDeleteDataList& list, DeleteSortState& state, int column);

// What the check buttons and menu items allow: "check all" while a row is
// unchecked, "uncheck all" while a row is checked.
struct CheckAllStates {
    bool selectAll = false;
    bool deselectAll = false;
};
[[nodiscard]] CheckAllStates CheckAllStatesOf(const TDeleteDataList& list);

}  // namespace kav

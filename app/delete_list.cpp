/*
 * Decides which users the bulk-deletion list may hold, and sorts and summarises its rows. The
 * functions work on the caller's list and sort state and keep nothing between calls.
 */
#include "app/delete_list.h"

#include "app/users/user_list_sort.h"
#include "core/state/named_codes.h"

namespace kav {

bool IsBulkDeletable(int keyStatus, const std::array<int32_t, kAreaCount>& areaIds)
{
    if (keyStatus == key_state::kNone) {
        return true;
    }
    // Pending states are ruled out before the areas are looked at, so such a user stays unlisted
    // even when all area ids are 0.
    if (keyStatus == key_state::kPending || keyStatus == key_state::kPendingUpdate ||
        keyStatus == key_state::kPendingOnEmpty) {
        return false;
    }
    for (const int32_t id : areaIds) {
        if (id != 0) {
            return false;
        }
    }
    return true;
}

const QString& DeleteColumnText(const TDeleteDataItem& item, int column)
{
    switch (column) {
        case 1:
            return item.serialNo;
        case 2:
            return item.status;
        default:
            return item.userName;
    }
}

void SortDeleteList(TDeleteDataList& list, DeleteSortState& state, int column)
{
    if (column < 0 || column >= kDeleteColumnCount) {
        return;
    }
    // The flag flips before the sort reads it. It starts false, so the first click on a column
    // sorts with descendingKey true.
    state.reverse[static_cast<size_t>(column)] = !state.reverse[static_cast<size_t>(column)];
    state.lastColumn = column;
    CollatedOrderFlags flags;
    flags.byName = column == 0;
    flags.descendingKey = state.reverse[static_cast<size_t>(column)];
    flags.descendingName = state.reverse[0];
    // The whole order is worked out before a row moves, because both callbacks read the list in
    // place.
    const std::vector<int> order = CollatedOrder(
        static_cast<int>(list.size()),
        [&list](int i) -> const QString& { return list[static_cast<size_t>(i)].userName; },
        [&list, column](int i) -> const QString& { return DeleteColumnText(list[static_cast<size_t>(i)], column); },
        flags);
    TDeleteDataList sorted;
    sorted.reserve(list.size());
    for (const int i : order) {
        sorted.push_back(std::move(list[static_cast<size_t>(i)]));
    }
    list = std::move(sorted);
}

CheckAllStates CheckAllStatesOf(const TDeleteDataList& list)
{
    CheckAllStates states;
    // An empty list leaves both states false, so neither action is offered.
    for (const TDeleteDataItem& item : list) {
        (item.checked ? states.deselectAll : states.selectAll) = true;
        if (states.selectAll && states.deselectAll) {
            break;
        }
    }
    return states;
}

}  // namespace kav

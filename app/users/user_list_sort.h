#pragma once
// Sorting the user list by a column: the texts compare by the locale's
// collation, equal texts by user name, and one descending flag per sort key.

#include "app/users/user_list_data.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <vector>

namespace kav {

struct UserListSortState {
    int key = 0;  // 0 name, 1 last update, 2 key state, 3 serial, 4 expiry
    std::array<bool, kSortKeyCount> descending{};
    void Reset() { *this = UserListSortState(); }
    // A header click: the column's key becomes current and its flag turns.
    void Click(int column);
};

// The key text of a row for a sort key.
[[nodiscard]] const QString& SortKeyText(const TDataListItem& item, int key);

// -1, 0 or 1 by the collation the list sorts with (CompareTextLocale).
using TextCompare = std::function<int(QStringView, QStringView)>;

// The comparison of two rows, written out with a text comparison; the sort
// below gives the same order from collation keys.
[[nodiscard]] int CompareUserData(const TDataListItem& a, const TDataListItem& b, const UserListSortState& state,
                                  const TextCompare& cmp);

// The order of `count` rows sorted by a key text: texts compare by their
// collation keys (each made once), rows whose key texts are both empty by
// name, equal key texts by name in the name's own order; the key's order is
// reversed when it is descending. byName sorts by the name alone.
struct CollatedOrderFlags {
    bool byName = false;
    bool descendingKey = false;
    bool descendingName = false;
};
using RowText = std::function<const QString&(int row)>;
[[nodiscard]] std::vector<int> CollatedOrder(int count, const RowText& name, const RowText& key,
                                             const CollatedOrderFlags& flags);

// Sorts the rows; each text's collation key is made once.
void SortUserDataList(TUserDataList& list, const UserListSortState& state);

}  // namespace kav

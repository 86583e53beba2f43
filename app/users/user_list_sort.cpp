/*
 * Sorts the list by the key of a clicked column. Click changes the sort state, SortUserDataList
 * turns it into flags, CollatedOrder works out a permutation from collation keys, and the list's
 * Reorder applies it. CompareUserData states the same ordering for two rows, so a change to the
 * rules there must also be made in the rank function of CollatedOrder.
 */
#include "app/users/user_list_sort.h"

#include "core/text/collation_key.h"
#include "core/text/kav_text.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace kav {

// Flags start false, so the first click on a column sorts it descending. Columns with key 0 share
// the name's flag: clicking the user name and then an area column turns it twice.
void UserListSortState::Click(int column)
{
    key = UserListColumnSortKey(column);
    descending[static_cast<size_t>(key)] = !descending[static_cast<size_t>(key)];
}

const QString& SortKeyText(const TDataListItem& item, int key)
{
    switch (key) {
        case 1:
            return item.texts[ColDataDateTime];
        case 2:
            return item.texts[ColKeyStatus];
        case 3:
            return item.texts[ColSerialNo];
        case 4:
            return item.texts[ColExpiration];
        default:
            return item.texts[ColUserName];
    }
}

int CompareUserData(const TDataListItem& a, const TDataListItem& b, const UserListSortState& state,
                    const TextCompare& cmp)
{
    const QString& ta = SortKeyText(a, state.key);
    const QString& tb = SortKeyText(b, state.key);
    int r = 0;
    // Two empty key texts are ordered by name but still follow this key's direction, unlike equal
    // non-empty texts. With serial descending and name ascending, A comes before B if both have
    // the same serial, but B before A if both have none.
    if (state.key == 0 || (ta.isEmpty() && tb.isEmpty())) {
        r = cmp(a.UserName(), b.UserName());
    } else {
        r = cmp(ta, tb);
        if (r == 0) {
            // Ties go by name in the name key's own order, whatever this key's order.
            return state.descending[0] ? cmp(b.UserName(), a.UserName()) : cmp(a.UserName(), b.UserName());
        }
    }
    return state.descending[static_cast<size_t>(state.key)] ? -r : r;
}

std::vector<int> CollatedOrder(int count, const RowText& name, const RowText& key, const CollatedOrderFlags& flags)
{
    std::vector<QByteArray> names(static_cast<size_t>(count));
    // Left empty when sorting by name, so rank must test byName before it reads keys.
    std::vector<QByteArray> keys(flags.byName ? 0 : static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = CollationKeyLocale(name(i));
        if (!flags.byName) {
            keys[static_cast<size_t>(i)] = CollationKeyLocale(key(i));
        }
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const auto rank = [&](int ia, int ib) {
        const auto a = static_cast<size_t>(ia);
        const auto b = static_cast<size_t>(ib);
        int r = 0;
        if (flags.byName || (key(ia).isEmpty() && key(ib).isEmpty())) {
            r = CompareCollationKeys(names[a], names[b]);
        } else {
            r = CompareCollationKeys(keys[a], keys[b]);
            if (r == 0) {
                // Returns at once, so that descendingKey does not reverse the tie.
                return flags.descendingName ? CompareCollationKeys(names[b], names[a])
                                            : CompareCollationKeys(names[a], names[b]);
            }
        }
        return flags.descendingKey ? -r : r;
    };
    // Stable, so rows that rank equal keep their present order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a, b) < 0; });
    return order;
}

void SortUserDataList(TUserDataList& list, const UserListSortState& state)
{
    CollatedOrderFlags flags;
    flags.byName = state.key == 0;
    flags.descendingKey = state.descending[static_cast<size_t>(state.key)];
    flags.descendingName = state.descending[0];
    // The order is complete before Reorder starts moving rows; the two functions read the list
    // only until then.
    list.Reorder(CollatedOrder(
        list.Count(), [&list](int i) -> const QString& { return list.Get(i).UserName(); },
        [&list, &state](int i) -> const QString& { return SortKeyText(list.Get(i), state.key); }, flags));
}

}  // namespace kav

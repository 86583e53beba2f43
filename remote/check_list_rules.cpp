#include "remote/check_list_rules.h"

#include "core/text/collation_key.h"
#include "core/text/kav_text.h"

#include <QByteArray>
#include <algorithm>
#include <numeric>

namespace kav {
namespace {

// The comparison of both sort entry points, over any way of comparing two
// rows' texts of a column.
template <class CompareColumn, class IsEmpty>
int CompareRows(int a, int b, const CheckListSortState& state, const CompareColumn& cmp, const IsEmpty& empty)
{
    int r = 0;
    if (state.column == 0 || (empty(a) && empty(b))) {
        r = cmp(0, a, b);
    } else {
        r = cmp(state.column, a, b);
        if (r == 0) {
            return state.Descending(0) ? cmp(0, b, a) : cmp(0, a, b);
        }
    }
    return state.Descending(state.column) ? -r : r;
}

}  // namespace

void CheckListSortState::Click(int clicked)
{
    column = clicked;
    if (static_cast<int>(descending.size()) <= clicked) {
        descending.resize(static_cast<size_t>(clicked) + 1, false);
    }
    descending[static_cast<size_t>(clicked)] = !descending[static_cast<size_t>(clicked)];
}

bool CheckListSortState::Descending(int col) const
{
    return col >= 0 && col < static_cast<int>(descending.size()) && descending[static_cast<size_t>(col)];
}

int CompareCheckRows(const CheckRowSource& rows, int a, int b, const CheckListSortState& state,
                     const RowTextCompare& cmp)
{
    return CompareRows(
        a, b, state, [&](int col, int x, int y) { return cmp(rows.Text(x, col), rows.Text(y, col)); },
        [&](int row) { return rows.Text(row, state.column).isEmpty(); });
}

void SortCheckRows(CheckRowSource& rows, const CheckListSortState& state)
{
    const int count = rows.Count();
    std::vector<QByteArray> names(static_cast<size_t>(count));
    std::vector<QByteArray> keys(state.column == 0 ? 0 : static_cast<size_t>(count));
    std::vector<bool> empty(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = CollationKeyLocale(rows.Text(i, 0));
        if (state.column != 0) {
            const QString text = rows.Text(i, state.column);
            empty[static_cast<size_t>(i)] = text.isEmpty();
            keys[static_cast<size_t>(i)] = CollationKeyLocale(text);
        }
    }
    const auto byKey = [&](int col, int a, int b) {
        const auto& table = col == 0 ? names : keys;
        return CompareCollationKeys(table[static_cast<size_t>(a)], table[static_cast<size_t>(b)]);
    };
    const auto isEmpty = [&](int row) { return static_cast<bool>(empty[static_cast<size_t>(row)]); };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareRows(a, b, state, byKey, isEmpty) < 0; });
    rows.Reorder(order);
}

void SetAllMarks(CheckRowSource& rows, bool checked)
{
    for (int i = 0; i < rows.Count(); ++i) {
        rows.SetChecked(i, checked);
    }
}

MarkCommandsEnabling MarkCommands(const CheckRowSource& rows)
{
    MarkCommandsEnabling enabling;
    for (int i = 0; i < rows.Count() && !(enabling.selectAll && enabling.deselectAll); ++i) {
        (rows.Checked(i) ? enabling.deselectAll : enabling.selectAll) = true;
    }
    return enabling;
}

}  // namespace kav

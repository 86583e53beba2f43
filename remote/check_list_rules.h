#pragma once
// The rules the checkable user lists share: sorting by a column header and
// the enabling of the select-all commands.

#include "bulk/kav_row_list.h"

#include <QStringView>
#include <functional>
#include <vector>

namespace kav {

// Sort state of one dialog's list, kept for the life of the program: the
// column last clicked and one order flag per column, all clear at start.
struct CheckListSortState {
    int column = 0;
    std::vector<bool> descending;
    // A header click: the column becomes current and its flag turns, so the
    // first click on a column sorts it descending and the next ascending.
    void Click(int column);
    [[nodiscard]] bool Descending(int column) const;
};

// -1, 0 or 1 (CompareTextLocale unless a test hands another).
using RowTextCompare = std::function<int(QStringView, QStringView)>;

// The order of two rows: the clicked column's texts by the locale's
// collation; the first column, or two empty texts, compare the register user
// names; a tie goes by the names in the order of the first column's flag.
[[nodiscard]] int CompareCheckRows(const CheckRowSource& rows, int a, int b, const CheckListSortState& state,
                                   const RowTextCompare& cmp);

// Sorts the rows as CompareCheckRows orders them; each text's collation key
// is made once.
void SortCheckRows(CheckRowSource& rows, const CheckListSortState& state);

// Sets or clears every mark.
void SetAllMarks(CheckRowSource& rows, bool checked);

// Select-all is enabled exactly when some row is unchecked, deselect-all when
// some row is checked; with no rows both are disabled.
struct MarkCommandsEnabling {
    bool selectAll = false;
    bool deselectAll = false;
    bool operator==(const MarkCommandsEnabling&) const = default;
};
[[nodiscard]] MarkCommandsEnabling MarkCommands(const CheckRowSource& rows);

}  // namespace kav

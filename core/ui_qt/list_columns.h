#pragma once
// Lists that read in full at their first showing: once their rows are filled
// the columns take the width of their contents, the widest text column takes
// whatever room the list has left, and a cell that is still cut shows its
// whole text as its tooltip. One piece of code for every list of the programs.

class QAbstractItemView;
class QModelIndex;
class QTableView;
class QWidget;

namespace kav {

enum class ListRoom {
    // The list asks its window for the room of all its columns (dialogs).
    AllColumns,
    // The window sets the columns' widths (the main list shares its width out
    // by fixed ratios); only a cut cell shows its text as tooltip.
    KeepWidths,
};

// Fits the columns now, and again once the events of the moment are processed
// whenever the model is reset, gets rows or changes its texts; shown cells
// that are cut get their text as tooltip. Call again after the view gets
// another model. Columns of width 0 stay hidden.
void FitColumnsToContents(QAbstractItemView* view, ListRoom room = ListRoom::AllColumns);

// A window that has settled after its first showing keeps its size: the
// lists inside it (AllColumns) no longer ask it for room, and fit their
// columns into the width they have, a cut cell showing its whole text as
// tooltip. Cleared when the window is hidden, for its next showing.
void SetWindowSettled(QWidget* window, bool settled);
[[nodiscard]] bool WindowSettled(const QWidget* window);

// Runs the fits that wait for the event loop in the lists inside `window`,
// so that its size can be taken from the fitted lists.
void FinishColumnFits(QWidget* window);

// Rows one line of text high (with room for a check box), not the taller rows
// that Qt's tables make by default.
void UseLineHighRows(QTableView* view);

// True when the cell's text needs more room than its cell has.
[[nodiscard]] bool CellIsCut(const QAbstractItemView& view, const QModelIndex& index);

}  // namespace kav

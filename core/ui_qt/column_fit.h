#pragma once
// Fitting a list column to its widest text on a double click of a header
// divider: the caption and every row's text, measured in the font each cell
// is painted with.

class QTableView;

namespace kav {

// The width of the widest of the column's caption and texts; rows are
// measured from the last to the first, with the hourglass up and the window
// kept alive meanwhile.
[[nodiscard]] int WidestColumnText(const QTableView& view, int column);

}  // namespace kav

#pragma once
// The list of the continuous issue: registered users whose data are
// complete but who have no card yet, with one mark per area, their ticks
// and the list's sort.

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace kav {

inline constexpr int kContinueColumns = 12;  // name, nine areas, serial, last update

struct TContinueDataItem {
    bool FChecked = true;
    QString FKavUserName;
    std::array<QString, 9> FAreas;  // "○" when the user has the area, else "―"
    QString FSerialNo;
    QString FDateTime;

    // The text of a column 0..11.
    [[nodiscard]] QString Column(int column) const;
};

using TContinueDataList = std::vector<TContinueDataItem>;

// The area mark of a row id.
[[nodiscard]] QString AreaMark(int areaId);

// 306 for an area the user has (row id not 0), else 300.
[[nodiscard]] int AreaIssueMode(int areaId);

// Loads the users of key status 0 (name filter: the trimmed search text when
// not empty). `progress` is called with the running count. 0 rows is a
// failure with "連続発行の対象となるデータがありません。".
[[nodiscard]] bool GetContinueListData(const QString& searchText, TContinueDataList& list, QString& message,
                                       const std::function<void(int)>& progress = {});

// Sort state: the column and one descending flag per column.
struct ContinueSort {
    int column = 0;
    std::array<bool, kContinueColumns> descending{};
};

// A header click: the column becomes the sort column, its flag toggles, the rows are sorted.
void SortContinueList(TContinueDataList& list, ContinueSort& sort, int column);
// The comparison of two rows under the sort state (<0, 0, >0).
[[nodiscard]] int CompareContinueItems(const TContinueDataItem& a, const TContinueDataItem& b,
                                       const ContinueSort& sort);

}  // namespace kav

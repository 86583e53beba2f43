#pragma once
// The two exports of the main window: users with their area data as merge
// lines (command 106 issued users only, 107 all), which another database
// merges back, and the rows of the main list as they are shown. Both write
// code page 932 with CR LF line ends and the "|" quoting of the CSV lines.
// The file is written under a temporary name in the chosen folder and
// renamed over the chosen name only when every line was written, so a failed
// export leaves no partial file (and an older file of that name intact).

#include "app/users/user_list_data.h"
#include "core/users/kav_user_records.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace kav {

// The count of lines written so far; the caller keeps the window alive.
using ExportProgress = std::function<void(int lines)>;

// The 47 items of a user's merge line; nothing for a user that is left out
// (key status 2, 3 or 6 while not pending a remote update). allAreas: command
// 107, which also writes the areas registered but never issued.
[[nodiscard]] std::optional<QStringList> MergeLineItems(const TKavUserRecords& rows, bool allAreas);

// Why the merge line of these items cannot be written: a value stored in
// UTF-16 (a file name, the remark) that code page 932 cannot hold, named with
// its user; empty when it can be.
[[nodiscard]] QString ExportRefusal(const QStringList& items);

// Command 106 or 107 into path. False with the message of the query, of a
// user whose line cannot be written unchanged (nothing is written then), or
// of the file.
[[nodiscard]] bool ExportCsvFile(int16_t code, const QString& path, const ExportProgress& progress, QString& sErr);

// The 16 items of a list row.
[[nodiscard]] QStringList ListLineItems(const TDataListItem& item);
[[nodiscard]] bool ExportListCsv(const TUserDataList& list, const QString& path, const ExportProgress& progress,
                                 QString& sErr);

// The chosen name with ".csv" appended unless its extension is ".csv" in any
// letter case.
[[nodiscard]] QString WithCsvExtension(const QString& path);

}  // namespace kav

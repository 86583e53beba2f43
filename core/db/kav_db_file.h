#pragma once
// Creating and opening a .kvdb database file at the current database path.

#include "core/result/kav_message.h"
#include "core/state/kav_records.h"

#include <QString>

namespace kav {

// Creates the database: the device key, the file's settings, the twelve data
// tables, the settings row, the device check value, the version row, the id
// counters and the indexes, in this order. The file is built under a
// temporary name in the same folder and renamed to the database path only
// when every step succeeded, so a failed creation leaves nothing behind; an
// existing file is never replaced. 0, 1 (the QDV failed, see result) or 9.
// The settings block is stored with settingsStoredSize bytes.
[[nodiscard]] int CreateNewDB(TKavResult& result, const TKavVersionRow& version, QString& message,
                              int settingsStoredSize = kSettingsBlockSize);

// Opens the database: the device key, the check against the stored value
// (2 for a database of another QDV, before anything else is read), the
// version, the id counters and the settings. 0, 1, 2 or 9.
[[nodiscard]] int OpenDB(TKavResult& result, TKavVersionRow& version, QString& message);

}  // namespace kav

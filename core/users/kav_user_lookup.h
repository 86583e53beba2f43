#pragma once
// Small look-ups of the user table: counting a name, serial number or id, the
// newest issue state of a user, and every name and serial number.

#include "core/state/kav_records.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kav {

// Counts the rows matching the row's non-empty name, non-empty serial number
// and id (> 0); with none of them, all rows. An empty name is filled from the
// rows found, and the slots get the area ids of an issued row (10 or 9).
// 0, 9, or 11 when no row matches.
[[nodiscard]] int CountUsers(TKavUserRow& row, QString& message);

// The issue state of the user's newest row; left as it was when the user has
// no row. 0 or 9.
[[nodiscard]] int GetLatestIssueStatus(const char (&userName)[21], uint16_t& issueStatus, QString& message);

// Appends every row's name and serial number (duplicates included) to the
// two lists, without clearing them; read on the batch connection while a
// batch runs. 0 or 9.
[[nodiscard]] int ListUserNamesAndSerials(QStringList& names, QStringList& serials, QString& message);

}  // namespace kav

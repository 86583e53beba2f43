#pragma once
// The converter's row fillers: a checked line of the DB info file as the user
// row, its area rows and the area-name rows of its standard areas, and the
// issue state the line is written in.

#include "core/users/kav_user_records.h"
#include "datashift/db_info_line.h"

namespace kav::datashift {

// Issue state of a user written with its card (serial number and areas).
inline constexpr int kIssuedState = 10;

// Fills records (cleared first) from the line; returns the issue state S to
// write in: 10 for a user with a serial number and at least one area, else 0.
// qdvNo: the logged-in QDV's number; forcedChange: the database's settings ask
// for the forced owner-password change at the next logon.
int FillConverterRows(const DbInfoUser& user, const QString& qdvNo, bool forcedChange, TKavUserRecords& records);

}  // namespace kav::datashift

#pragma once
// The converter's row fillers: a checked line of the DB info file as the user
// row, its area rows and the area-name rows of its standard areas, and the
// issue state the line is written in.

#include "core/users/kav_user_records.h"
#include "datashift/db_info_line.h"

namespace kav::datashift {

// Fills records (cleared first) from the line; returns the issue state S to
// write in: issued for a user with a serial number and at least one area,
// else never issued.
// qdvNo: the logged-in QDV's number; forcedChange: the database's settings ask
// for the forced owner-password change at the next logon.
int FillConverterRows(const DbInfoUser& user, const QString& qdvNo, bool forcedChange, TKavUserRecords& records);

}  // namespace kav::datashift

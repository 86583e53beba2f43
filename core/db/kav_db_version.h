#pragma once
// The version record of a database: its single row of version_tbl.

#include "core/state/kav_records.h"

#include <QString>

namespace kav {

// Reads the version row into the record; a database without the table or
// without a row gets a row of zeros, which stands as the version read. 0 or 9.
[[nodiscard]] int ReadVersion(TKavVersionRow& version, QString& message);
// Creates version_tbl and inserts the record (a new database). 0 or 9.
[[nodiscard]] int WriteVersion(const TKavVersionRow& version, QString& message);
// 0, 9, or 11 when version_tbl does not exist; a table without a row gets the
// record inserted as it is (mode 1 of WriteVersionRow).
[[nodiscard]] int ReadVersionRow(TKavVersionRow& version, QString& message);
// Mode 1 inserts the row with its block in one transaction; other modes do nothing. 0 or 9.
[[nodiscard]] int WriteVersionRow(const TKavVersionRow& version, int mode, QString& message);

}  // namespace kav

#pragma once
// The catalogue of standard-area names (areaname_tbl).

#include "core/state/kav_records.h"

#include <QString>
#include <functional>

namespace kav {

// Mode 1 adds the name: 10 when a name equal but for Latin case exists, 13
// when a non-empty subcode is used by another name. In batch mode the name
// belongs to the open line: it is committed with the batch and rolled back
// with the line (the catalogue reads through the batch meanwhile).
// Mode 3 deletes the name of row.areaname_auto: 12 while standard-area rows
// (or their history) use it, 11 when there is no such name. Other modes
// change nothing. 0 or 9 otherwise. Uses the batch connection while batch mode
// is on, else a connection of its own.
[[nodiscard]] int UpdateAreaNameTable(TKavAreaNameRow row, int mode, QString& message);

// Adds a name whose absence (and, for a non-empty subcode, the subcode's) the
// caller has already checked, and gives its new id, without the table scans
// of mode 1 (a bulk run checks by hash). In batch mode the name belongs to the
// open line like UpdateAreaNameTable's, inside a savepoint of its own so that a
// failing insert takes back nothing else; outside batch mode a connection of
// its own commits it. 0 or 9.
[[nodiscard]] int AddAreaNameRow(const QString& name, const QString& subcode, int32_t& id, QString& message);

// Reads every name, ordered by name, into work and calls back after each; a
// callback returning false ends the reading with 0. 11 for an empty catalogue,
// 9 on failure. In batch mode it reads through the batch, which holds the
// names the batch added.
[[nodiscard]] int ReadAreaNames(TKavAreaNameRow& work, const std::function<bool()>& callback, QString& message);

}  // namespace kav

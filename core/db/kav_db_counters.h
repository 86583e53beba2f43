#pragma once
// The five id counters of a database (autono_tbl and gAutoNumbers): the last
// id handed out for user_tbl, std_tbl, logon_tbl, uarea_tbl and ext_tbl.

#include <QString>

namespace kav {

class SqliteDb;

// Reads the counters into gAutoNumbers, on a connection of its own. A
// database without the table or its row gets them, seeded from the largest
// ids its tables (and their history twins) hold; a counter that lags behind
// those ids is raised to them, so an id is never handed out twice. 0 or 9.
[[nodiscard]] int ReadAutoNumbers(QString& message);
// Begins a write transaction on db that holds the file's write lock from its
// start (BEGIN IMMEDIATE) and reads the counters again into gAutoNumbers
// inside it, raised to the ids present as above: another program may have
// handed out ids since this one last read them, and none can until the
// transaction ends. Every batch transaction begins so. 0, or 9 with the
// batch message or the counters' (nothing is left open then).
[[nodiscard]] int BeginCountingTransaction(SqliteDb& db, QString& message);
// Creates autono_tbl and inserts its row (a new database). 0 or 9.
[[nodiscard]] int WriteAutoNumbers(QString& message);
// Mode 1: inserts the row, on a connection of its own, seeded as above (zeros
// in a new database). Mode 2: writes gAutoNumbers back on the batch
// connection. 0 or 9.
[[nodiscard]] int WriteAutoNumberRow(int mode, QString& message);

}  // namespace kav

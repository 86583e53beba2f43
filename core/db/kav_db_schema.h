#pragma once
// The schema of the .kvdb file: the CREATE texts of its fifteen tables and six
// indexes, the settings of a new file and the index check.

#include "core/db/kav_sqlite.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kav {

// The twelve data tables, in the order they are created.
QStringList DataTableCreateTexts();

enum class SystemTable { Qdv = 1, Version = 2, AutoNumbers = 3 };
QString SystemTableCreateText(SystemTable table);

// Encoding and page size of a new, empty file, outside any transaction: 0 or
// 9 with the access message.
[[nodiscard]] int SetNewDBPragmas(SqliteDb& db, QString& message);
// The twelve data tables in one transaction: 0 or 9.
[[nodiscard]] int CreateDataTables(SqliteDb& db, QString& message);
// One system table in a transaction of its own: 0 or 9.
[[nodiscard]] int CreateSystemTable(SqliteDb& db, SystemTable table, QString& message);
// Drops every index that is not one of the six, creates the missing ones and
// then runs ANALYZE; a file with exactly the six is left alone. 0 or 9.
[[nodiscard]] int CheckIndexes(SqliteDb& db, QString& message);

// Whether the file holds a table of that name; false when the look-up fails.
[[nodiscard]] bool TableExists(SqliteDb& db, const char* name, bool& exists);

// Reads the first row of a query and hands it to onRow: 0 (empty set when
// there was no row), or 9 with failMessage.
using RowReader = std::function<void(const SqliteStatement& row)>;
[[nodiscard]] int ReadFirstRow(SqliteDb& db, const QString& sql, const QString& failMessage, bool& empty,
                               const RowReader& onRow, QString& message);
// The same on a reading connection of its own, for a one-row system table:
// 11 when the table does not exist.
[[nodiscard]] int ReadSystemRow(const char* table, const QString& sql, const QString& failMessage, bool& empty,
                                const RowReader& onRow, QString& message);

// Whether the current database is a file of this system: it holds each of
// the twelve data tables with every column of its CREATE text, as every file
// this system creates has from its start, and the system tables it holds
// have theirs (a system table may be missing from an older file, and opening
// adds it; a damaged file of ours with its tables whole is refused by the
// step that finds the damage, with that step's message). Reads only, so any
// other file stays as it was: 0, or 9 with the not-ours message (another
// program's database, even one with a table named like one of ours, an empty
// file), with the foreign-schema message for a file that holds a view or a
// trigger, or whose tables of this system are not ordinary tables, or with
// the access message when the file cannot be read as a database.
[[nodiscard]] int CheckOwnDatabase(QString& message);

// The same steps on a connection of their own on the current database.
[[nodiscard]] int CreateSystemTable(SystemTable table, QString& message);
[[nodiscard]] int CheckIndexes(QString& message);

}  // namespace kav

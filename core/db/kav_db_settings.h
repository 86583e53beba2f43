#pragma once
// The settings of the open database: the single row of settings_tbl, read
// into and written from gSettings.

#include "core/state/kav_records.h"

#include <QString>
#include <QStringList>
#include <span>

namespace kav {

// Sets gSettings to the defaults, then reads the row over them: the list
// flags from list_showcolumns and up to 2561 bytes of the block (bytes the
// block lacks become zero). Without a row the defaults stand and nothing is
// written. Derives the copy-folder flag, the fixed-group flag and the
// in-memory excluded list. 0 or 9.
[[nodiscard]] int ReadSettings(QString& message);

// Mode 1 (a new database): inserts the row with the default list text and
// writes the defaults of a new database (the Windows-password-automatic flag
// and the reserved bytes keep the caller's values). Mode 2: stores the list
// flags and the block of gSettings; a database without a settings row gets
// one. Other modes change nothing. 0 or 9.
[[nodiscard]] int WriteSettings(int mode, QString& message);
// The same with a stored block of storedSize bytes (at least 2561): the
// record's block followed by zeros.
[[nodiscard]] int WriteSettingsBlock(int mode, int storedSize, QString& message);

// The names as comma text in code page 932 in the field, cut at a name
// boundary before the first name that does not fit (or does not convert).
// Returns the names stored.
QStringList NamesToCommaField(const QStringList& names, std::span<char> field);

}  // namespace kav

#pragma once
// The database's area-name catalogue in memory (gAreaNameList,
// gAreaNameCount) and the look-up of a name in it.

#include "core/state/kav_records.h"

#include <QByteArray>
#include <QString>

namespace kav {

// Reloads the catalogue from the database in name order. An empty table is
// success; any other failure gives the database message and false.
[[nodiscard]] bool LoadAreaNameList(QString& message);

// Appends one entry (at most kMaxAreaNames); false when the list is full.
bool AddAreaNameEntry(const TKavAreaNameRow& row);

// The first entry whose name equals `name` with the Latin letters a-z folded
// to A-Z; the bytes of double-byte characters compare exactly. Gives its id,
// subcode and 1-based index; no match gives index 0 and leaves id and subcode
// untouched.
void FindAreaName(const QString& name, int32_t& areaNameId, QString& subcode, int& index);

// The comparison key of a code-page-932 name: single-byte a-z folded to A-Z.
[[nodiscard]] QByteArray AreaNameKey(const QByteArray& cp932Name);

}  // namespace kav

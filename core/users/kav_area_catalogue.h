#pragma once
// The database's area-name catalogue in memory (gAreaNameList) and the
// look-up of a name in it.

#include "core/state/kav_records.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace kav {

// The comparison key of a code-page-932 name: single-byte a-z folded to A-Z.
[[nodiscard]] QByteArray AreaNameKey(const QByteArray& cp932Name);

// The list of names with its look-up index. Rows change only through Add
// and Clear, which keep the index in step, so a look-up always describes the
// rows the list holds.
class AreaNameCatalogue {
public:
    [[nodiscard]] int Count() const { return int(m_rows.size()); }
    // The entry at a 0-based position (0 <= position < Count()).
    [[nodiscard]] const TKavAreaNameRow& Row(int position) const { return m_rows[std::size_t(position)]; }
    // Appends one entry (at most kMaxAreaNames); false when the list is full.
    bool Add(const TKavAreaNameRow& row);
    void Clear();
    // The 1-based index of the first entry with the key, 0 when there is none.
    [[nodiscard]] int IndexOf(const QByteArray& key) const { return m_first.value(key, 0); }

private:
    std::vector<TKavAreaNameRow> m_rows;
    QHash<QByteArray, int> m_first;  // key -> 1-based index of its first entry
};

// The catalogue of the open database.
extern AreaNameCatalogue gAreaNameList;

// Reloads the catalogue from the database in name order. An empty table is
// success; any other failure gives the database message and false.
[[nodiscard]] bool LoadAreaNameList(QString& message);

// The first entry whose name equals `name` with the Latin letters a-z folded
// to A-Z; the bytes of double-byte characters compare exactly. Gives its id,
// subcode and 1-based index; no match gives index 0 and leaves id and subcode
// untouched.
void FindAreaName(const QString& name, int32_t& areaNameId, QString& subcode, int& index);

}  // namespace kav

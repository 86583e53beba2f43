#include "core/users/kav_area_catalogue.h"

#include "core/text/code_page.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_global_rows.h"
#include "core/result/kav_message.h"
#include "core/users/kav_user_records.h"

#include <QHash>
#include <cstring>

namespace kav {

namespace {

// Key -> 1-based index of the first entry with that key, for the entries
// 0..count-1 of gAreaNameList.
struct CatalogueIndex {
    QHash<QByteArray, int> first;
    int count = 0;
};

CatalogueIndex& Index()
{
    static CatalogueIndex index;
    return index;
}

QByteArray EntryKey(const TKavAreaNameRow& row)
{
    return AreaNameKey(QByteArray(row.areaname, qsizetype(strnlen(row.areaname, sizeof row.areaname))));
}

void IndexEntry(CatalogueIndex& index, int position)
{
    index.first.insert(EntryKey(gAreaNameList[position]), position + 1);  // keeps nothing older: see below
}

void RebuildIndex()
{
    CatalogueIndex& index = Index();
    index.first.clear();
    index.first.reserve(gAreaNameCount);
    // Walk backwards so that the first entry of a key wins.
    for (int i = gAreaNameCount - 1; i >= 0; --i) {
        IndexEntry(index, i);
    }
    index.count = gAreaNameCount;
}

bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

QByteArray AreaNameKey(const QByteArray& cp932Name)
{
    QByteArray key = cp932Name;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (IsLeadByte(byte)) {
            ++i;  // the trail byte belongs to the character and is never folded
        } else if (byte >= 'a' && byte <= 'z') {
            key[i] = char(byte - 'a' + 'A');
        }
    }
    return key;
}

bool AddAreaNameEntry(const TKavAreaNameRow& row)
{
    if (gAreaNameCount < 0 || gAreaNameCount >= kMaxAreaNames) {
        return false;
    }
    CatalogueIndex& index = Index();
    const bool indexed = index.count == gAreaNameCount;
    gAreaNameList[gAreaNameCount] = row;
    ++gAreaNameCount;
    if (indexed) {
        const QByteArray key = EntryKey(row);
        if (!index.first.contains(key)) {
            index.first.insert(key, gAreaNameCount);
        }
        index.count = gAreaNameCount;
    }
    return true;
}

bool LoadAreaNameList(QString& message)
{
    gAreaNameCount = 0;
    std::memset(static_cast<void*>(gAreaNameList), 0, sizeof gAreaNameList);
    RebuildIndex();
    TKavAreaNameRow work;
    QString dbMessage;
    const int rc = ReadAreaNames(
        work, [&work] { return AddAreaNameEntry(work); }, dbMessage);
    if (rc == kDbOk || rc == kDbNoData) {
        return true;
    }
    GetDBResultText(rc, QString(), dbMessage, message);
    return false;
}

void FindAreaName(const QString& name, int32_t& areaNameId, QString& subcode, int& index)
{
    index = 0;
    const std::optional<QByteArray> bytes = EncodeCodePage(name, kCodePageAnsi);
    if (!bytes) {
        return;
    }
    if (Index().count != gAreaNameCount) {
        RebuildIndex();
    }
    const auto found = Index().first.constFind(AreaNameKey(*bytes));
    if (found == Index().first.constEnd()) {
        return;
    }
    const TKavAreaNameRow& row = gAreaNameList[found.value() - 1];
    index = found.value();
    areaNameId = row.areaname_auto;
    subcode = AnsiField(row.subcode);
}

}  // namespace kav

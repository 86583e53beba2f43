#include "core/users/kav_area_catalogue.h"

#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_connection.h"
#include "core/result/kav_message.h"
#include "core/text/code_page.h"
#include "core/users/kav_user_records.h"

#include <cstring>

namespace kav {

AreaNameCatalogue gAreaNameList;

namespace {

QByteArray EntryKey(const TKavAreaNameRow& row)
{
    return AreaNameKey(QByteArray(row.areaname, qsizetype(strnlen(row.areaname, sizeof row.areaname))));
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

bool AreaNameCatalogue::Add(const TKavAreaNameRow& row)
{
    if (Count() >= kMaxAreaNames) {
        return false;
    }
    m_rows.push_back(row);
    const QByteArray key = EntryKey(row);
    if (!m_first.contains(key)) {  // an earlier entry of the key stays first
        m_first.insert(key, Count());
    }
    return true;
}

void AreaNameCatalogue::Clear()
{
    m_rows.clear();
    m_first.clear();
}

bool LoadAreaNameList(QString& message)
{
    // Names read inside a batch may belong to a line that is rolled back
    // later: the list is read again then.
    AtBatchRollback([] {
        QString ignored;
        (void)LoadAreaNameList(ignored);
    });
    gAreaNameList.Clear();
    TKavAreaNameRow work;
    QString dbMessage;
    const int rc = ReadAreaNames(
        work, [&work] { return gAreaNameList.Add(work); }, dbMessage);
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
    const int found = gAreaNameList.IndexOf(AreaNameKey(*bytes));
    if (found == 0) {
        return;
    }
    const TKavAreaNameRow& row = gAreaNameList.Row(found - 1);
    index = found;
    areaNameId = row.areaname_auto;
    subcode = AnsiField(row.subcode);
}

}  // namespace kav

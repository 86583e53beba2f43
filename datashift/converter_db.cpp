#include "datashift/converter_db.h"

#include "core/text/code_page.h"
#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_lookup.h"
#include "core/db/kav_db_counters.h"
#include "datashift/converter_rows.h"
#include "datashift/converter_write.h"

#include <cstring>

namespace kav::datashift {

namespace {

constexpr int kConverterCacheKiB = 64 * 1024;

bool ForcedChangeAtNextLogon()
{
    return gSettings.stored.ownerPwForce == 1 && gSettings.stored.ownerPwForceNext == 1;
}

// The id and subcode of one registered name, on the batch connection while a
// batch runs (it holds the name the batch just added), else on a connection
// of its own.
int ReadAreaNameEntry(const QString& name, AreaNameEntry& entry, QString& message)
{
    auto body = [&](SqliteDb& db, QString& msg) {
        auto query =
            db.Prepare(QStringLiteral("SELECT areaname_auto,subcode FROM areaname_tbl WHERE areaname=:s_areaname;"));
        if (!query || !query->Bind(SqlParams().Text(":s_areaname", name))) {
            msg = dbmsg::kAreaNameRead;
            return kDbFailed;
        }
        const auto step = query->Next();
        if (step == SqliteStatement::Step::Error) {
            msg = dbmsg::kAreaNameRead;
            return kDbFailed;
        }
        if (step != SqliteStatement::Step::Row)
            return kDbNoData;
        entry.id = int32_t(query->Int(0));
        entry.subcode = query->Text(1);
        return kDbOk;
    };
    return RunReadingInBatch(message, body);
}

}  // namespace

QString ConverterDBResultText(int result, const TKavResult& qdvResult, const QString& dbMessage)
{
    if (result == kDbAlreadyRegistered)
        return QStringLiteral("すでに登録されています。");
    QString message;
    GetDBResultText(result, Hex4(qdvResult.Code), dbMessage, message);
    return message;
}

int CreateConverterDB(const NewDbOptions& options, QString& message)
{
    gDBVersion = TKavVersionRow{};
    gDBVersion.major = 1;
    gDBVersion.minor = 0;
    gDBVersion.release = 1;
    std::strcpy(gDBVersion.version_data.logonFormat, options.winPass40 ? "40" : "50");
    std::strcpy(gDBVersion.version_data.issuerPwFixed, options.fixedIssuerPw ? "1" : "0");
    gSettings = TKavSettings{};
    // Converted users get their Windows passwords generated automatically.
    gSettings.stored.winPassAuto = 1;
    TKavResult result;
    QString dbMessage;
    const int rc = BuildNewDB(result, gDBVersion, dbMessage, kConverterSettingsSize);
    if (rc != kDbOk)
        message = ConverterDBResultText(rc, result, dbMessage);
    return rc;
}

int OpenConverterDB(QString& message)
{
    TKavResult result;
    QString dbMessage;
    const int rc = OpenDB(result, gDBVersion, dbMessage);
    if (rc != kDbOk)
        message = ConverterDBResultText(rc, result, dbMessage);
    return rc;
}

int DbAreaNameCatalog::Load(QString& message)
{
    m_names.clear();
    TKavAreaNameRow work{};
    QString dbMessage;
    const int rc = ReadAreaNames(
        work,
        [&] {
            m_names.insert(FoldAsciiCase(AnsiBufToStr(kCodePageAnsi, work.areaname)),
                           AreaNameEntry{work.areaname_auto, AnsiBufToStr(kCodePageAnsi, work.subcode)});
            return true;
        },
        dbMessage);
    if (rc == kDbOk || rc == kDbNoData)
        return kDbOk;
    message = ConverterDBResultText(rc, TKavResult{}, dbMessage);
    return rc;
}

std::optional<AreaNameEntry> DbAreaNameCatalog::Find(QStringView name) const
{
    const auto it = m_names.constFind(FoldAsciiCase(name));
    if (it == m_names.constEnd())
        return std::nullopt;
    return *it;
}

bool DbAreaNameCatalog::Add(const QString& name, const QString& subcode, QString& message)
{
    TKavAreaNameRow row{};
    (void)StrToAnsiBuf(kCodePageAnsi, row.areaname, name);
    (void)StrToAnsiBuf(kCodePageAnsi, row.subcode, subcode);
    QString dbMessage;
    int rc = UpdateAreaNameTable(row, 1, dbMessage);
    if (rc != kDbOk) {
        message = ConverterDBResultText(rc, TKavResult{}, dbMessage);
        return false;
    }
    // Only the new name is read back, so a run that brings many names does
    // not read the whole catalogue again for each.
    AreaNameEntry entry;
    rc = ReadAreaNameEntry(name, entry, dbMessage);
    if (rc != kDbOk) {
        message = rc == kDbNoData ? dbmsg::kAreaNameRead : dbMessage;
        return false;
    }
    const QString key = FoldAsciiCase(name);
    m_names.insert(key, entry);
    // The name belongs to the line being checked: a line that is rolled back
    // takes it out of the database, and so out of here.
    AtBatchRollback([this, key] { m_names.remove(key); });
    return true;
}

int DbConversionTarget::ListUserNamesAndSerials(NameSet& userNames, NameSet& serials, QString& message)
{
    QStringList names;
    QStringList serialNumbers;
    const int rc = kav::ListUserNamesAndSerials(names, serialNumbers, message);
    if (rc != kDbOk)
        return rc;
    for (const QString& name : names) userNames.Add(name);
    for (const QString& serial : serialNumbers)
        if (!serial.isEmpty())
            serials.Add(serial);
    return kDbOk;
}

bool DbConversionTarget::LogonFormat50() const
{
    return std::strcmp(gDBVersion.version_data.logonFormat, "50") == 0;
}

int DbConversionTarget::BeginBatch(QString& message)
{
    const int rc = BeginDBBatch(message);
    if (rc != kDbOk)
        return rc;
    // The page caches of the batch and of the optimisation would grow to
    // 65535 pages of 8 KiB each over a large file; a run only appends, so a
    // bounded cache serves it as well and the converter stays small.
    if (!BatchDb().Exec(QStringLiteral("PRAGMA cache_size = -%1;").arg(kConverterCacheKiB))) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    return kDbOk;
}

int DbConversionTarget::BeginLine(QString& message)
{
    m_lineCounters = gAutoNumbers;
    // A line only inserts: no savepoint is needed to take it back.
    return BeginBatchItem(message, BatchItemKind::InsertsOnly);
}

int DbConversionTarget::EndLine(bool keep, QString& message)
{
    const int rc = EndBatchItem(keep, message);
    // Without a transaction (the line took the whole batch) the next line's
    // transaction reads the counters again; writing them here, outside it,
    // could move back what another program wrote meanwhile.
    if (!keep && gAutoNumbers != m_lineCounters && InBatchMode() && BatchDb().InTransaction()) {
        // The values a failed line took stay taken, as the counters say.
        QString ignored;
        (void)WriteAutoNumberRow(2, ignored);
    }
    return rc;
}

int DbConversionTarget::StoreUser(const DbInfoUser& user, QString& message)
{
    TKavUserRecords rows;
    const int issueState = FillConverterRows(user, QString::fromLatin1(gQdvNo), ForcedChangeAtNextLogon(), rows);
    TKavUserRecords stored;
    TKavResult result;
    if (EncipherUserRecords(rows, stored, result) != kDbOk) {
        message = ConverterDBResultText(kDbQdvFailed, result, QString());
        return kDbQdvFailed;
    }
    // Each line is one item of the run's batch, opened by the run; a line
    // stored without one is its own.
    const bool ownItem = !InBatchItem();
    int rc = ownItem ? BeginLine(message) : kDbOk;
    if (rc == kDbOk)
        rc = WriteConverterRows(stored, issueState, message);
    if (rc == kDbOk)
        rc = WriteAutoNumberRow(2, message);
    if (ownItem) {
        QString itemMessage;
        const int itemRc = EndLine(rc == kDbOk, itemMessage);
        if (rc == kDbOk && itemRc != kDbOk) {
            rc = itemRc;
            message = itemMessage;
        }
    }
    return rc;
}

bool DbConversionTarget::InBatch() const
{
    return InBatchMode();
}

int DbConversionTarget::EndBatch(QString& message)
{
    return EndDBBatch(message);
}

int DbConversionTarget::Optimize(QString& message)
{
    return OptimizeDB(message, kConverterCacheKiB);
}

}  // namespace kav::datashift

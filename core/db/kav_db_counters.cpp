#include "core/db/kav_db_counters.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_schema.h"
#include "core/state/kav_global.h"

#include <algorithm>
#include <array>

namespace kav {

namespace {

// The largest id of a table and its history twin, 0 when both are empty. The
// recent form takes of the history only its last 64 appended rows: what a
// lagging counter shows in, found without reading the whole history into the
// cache (the table's own maximum comes from its id index).
QString LargestId(const char* column, const char* table, bool recent)
{
    const QString history = recent ? QStringLiteral("(SELECT %1 FROM %2_log ORDER BY rowid DESC LIMIT 64)")
                                   : QStringLiteral("%2_log");
    return (QStringLiteral("(SELECT IFNULL(MAX(m),0) FROM (SELECT MAX(%1) AS m FROM %2 UNION ALL SELECT MAX(%1) FROM ") +
            history + QStringLiteral("))"))
        .arg(QLatin1String(column), QLatin1String(table));
}

using Counters = std::array<int32_t, 5>;

Counters RowCounters(const SqliteStatement& row)
{
    return Counters{int32_t(row.Int(0)), int32_t(row.Int(1)), int32_t(row.Int(2)), int32_t(row.Int(3)),
                    int32_t(row.Int(4))};
}

QString IdsQuery(bool recent)
{
    return QStringLiteral("SELECT ") + LargestId("user_auto", "user_tbl", recent) + QLatin1Char(',') +
           LargestId("std_auto", "std_tbl", recent) + QLatin1Char(',') + LargestId("logon_auto", "logon_tbl", recent) +
           QLatin1Char(',') + LargestId("uarea_auto", "uarea_tbl", recent) + QLatin1Char(',') +
           LargestId("ext_auto", "ext_tbl", recent) + QLatin1Char(';');
}

bool ReadIds(SqliteDb& db, const QString& sql, Counters& ids)
{
    SqlStatementRef query = db.Query(sql);
    if (!query || query->Next() != SqliteStatement::Step::Row) {
        return false;
    }
    ids = RowCounters(*query);
    return true;
}

// Every row of the tables and their histories: a full read.
bool ReadLargestIds(SqliteDb& db, Counters& ids)
{
    static const QString sql = IdsQuery(false);
    return ReadIds(db, sql, ids);
}

bool ReadRecentLargestIds(SqliteDb& db, Counters& ids)
{
    static const QString sql = IdsQuery(true);
    return ReadIds(db, sql, ids);
}

SqlParams CounterParams(const Counters& n)
{
    return SqlParams()
        .Int(":user_auto", n[0])
        .Int(":std_auto", n[1])
        .Int(":logon_auto", n[2])
        .Int(":uarea_auto", n[3])
        .Int(":ext_auto", n[4]);
}

// Seeds gAutoNumbers from the ids present and inserts the row.
int InsertSeededRow(SqliteDb& db, QString& message)
{
    Counters seeded{};
    if (!ReadLargestIds(db, seeded) ||
        !db.Exec(
            QStringLiteral("INSERT INTO autono_tbl VALUES(:user_auto,:std_auto,:logon_auto,:uarea_auto,:ext_auto);"),
            CounterParams(seeded))) {
        message = dbmsg::kCounterWrite;
        return kDbFailed;
    }
    gAutoNumbers = seeded;
    return kDbOk;
}

}  // namespace

namespace {

// The stored counters, each raised to the largest id its tables hold. Every
// writer moves the counters on in the transaction of its rows, so they are
// only checked against the ids cheap to find; when those show a lag (a file
// written by an older program), all ids are read. noRow: the table is empty.
int LoadCounters(SqliteDb& db, Counters& counters, bool& noRow, QString& message)
{
    Counters stored{};
    noRow = false;
    const int read = ReadFirstRow(
        db, QStringLiteral("SELECT user_auto,std_auto,logon_auto,uarea_auto,ext_auto FROM autono_tbl;"),
        dbmsg::kCounterRead, noRow, [&](const SqliteStatement& row) { stored = RowCounters(row); }, message);
    if (read != kDbOk || noRow) {
        return read;
    }
    Counters present{};
    if (!ReadRecentLargestIds(db, present)) {
        message = dbmsg::kCounterRead;
        return kDbFailed;
    }
    bool lagging = false;
    for (size_t i = 0; i < stored.size(); ++i) {
        lagging = lagging || stored[i] < present[i];
    }
    if (lagging && !ReadLargestIds(db, present)) {
        message = dbmsg::kCounterRead;
        return kDbFailed;
    }
    for (size_t i = 0; i < counters.size(); ++i) {
        counters[i] = std::max(stored[i], present[i]);
    }
    return kDbOk;
}

}  // namespace

int ReadAutoNumbers(QString& message)
{
    gAutoNumbers = Counters{};
    return RunReading(message, [](SqliteDb& db, QString& msg) {
        bool exists = false;
        if (!TableExists(db, "autono_tbl", exists)) {
            msg = dbmsg::kCounterRead;
            return kDbFailed;
        }
        if (!exists) {
            const int created = CreateSystemTable(db, SystemTable::AutoNumbers, msg);
            if (created != kDbOk) {
                return created;
            }
        }
        bool noRow = false;
        const int read = LoadCounters(db, gAutoNumbers, noRow, msg);
        return read == kDbOk && noRow ? InsertSeededRow(db, msg) : read;
    });
}

int BeginCountingTransaction(SqliteDb& db, QString& message)
{
    if (!db.Exec(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"))) {
        message = dbmsg::kBatchUpdate;
        return kDbFailed;
    }
    Counters counters{};
    bool noRow = false;
    const int read = LoadCounters(db, counters, noRow, message);
    if (read != kDbOk) {
        db.Rollback();
        return read;
    }
    // Without a row (only in a file still being built) the counters in memory stand.
    if (!noRow) {
        gAutoNumbers = counters;
    }
    return kDbOk;
}

int WriteAutoNumberRow(int mode, QString& message)
{
    if (mode == 1) {
        return RunPlain(message, [](SqliteDb& db, QString& msg) { return InsertSeededRow(db, msg); });
    }
    if (mode != 2) {
        return kDbOk;
    }
    if (!InBatchMode() ||
        !BatchDb().Exec(QStringLiteral("UPDATE autono_tbl SET user_auto=:user_auto,std_auto=:std_auto,logon_auto="
                                       ":logon_auto,uarea_auto=:uarea_auto,ext_auto=:ext_auto;"),
                        CounterParams(gAutoNumbers))) {
        message = dbmsg::kCounterWrite;
        return kDbFailed;
    }
    return kDbOk;
}

int WriteAutoNumbers(QString& message)
{
    const int result = CreateSystemTable(SystemTable::AutoNumbers, message);
    return result != kDbOk ? result : WriteAutoNumberRow(1, message);
}

}  // namespace kav

#include "core/db/kav_db_counters.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_schema.h"
#include "core/state/kav_global.h"

#include <algorithm>
#include <array>

namespace kav {

namespace {

// The largest id of a table and its history twin, 0 when both are empty.
QString LargestId(const char* column, const char* table)
{
    const QString c = QLatin1String(column);
    const QString t = QLatin1String(table);
    return QStringLiteral(
               "(SELECT IFNULL(MAX(m),0) FROM (SELECT MAX(%1) AS m FROM %2 UNION ALL SELECT MAX(%1) FROM "
               "%2_log))")
        .arg(c, t);
}

using Counters = std::array<int32_t, 5>;

Counters RowCounters(const SqliteStatement& row)
{
    return Counters{int32_t(row.Int(0)), int32_t(row.Int(1)), int32_t(row.Int(2)), int32_t(row.Int(3)),
                    int32_t(row.Int(4))};
}

bool ReadLargestIds(SqliteDb& db, Counters& ids)
{
    static const QString sql =
        QStringLiteral("SELECT ") + LargestId("user_auto", "user_tbl") + QLatin1Char(',') +
        LargestId("std_auto", "std_tbl") + QLatin1Char(',') + LargestId("logon_auto", "logon_tbl") + QLatin1Char(',') +
        LargestId("uarea_auto", "uarea_tbl") + QLatin1Char(',') + LargestId("ext_auto", "ext_tbl") + QLatin1Char(';');
    SqlStatementRef query = db.Query(sql);
    if (!query || query->Next() != SqliteStatement::Step::Row) {
        return false;
    }
    ids = RowCounters(*query);
    return true;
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
        Counters stored{};
        bool noRow = false;
        const int read = ReadFirstRow(
            db, QStringLiteral("SELECT user_auto,std_auto,logon_auto,uarea_auto,ext_auto FROM autono_tbl;"),
            dbmsg::kCounterRead, noRow, [&](const SqliteStatement& row) { stored = RowCounters(row); }, msg);
        if (read != kDbOk) {
            return read;
        }
        if (noRow) {
            return InsertSeededRow(db, msg);
        }
        Counters present{};
        if (!ReadLargestIds(db, present)) {
            msg = dbmsg::kCounterRead;
            return kDbFailed;
        }
        for (size_t i = 0; i < gAutoNumbers.size(); ++i) {
            gAutoNumbers[i] = std::max(stored[i], present[i]);
        }
        return kDbOk;
    });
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

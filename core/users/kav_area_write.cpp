#include "core/users/kav_area_write.h"

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_user_records.h"

#include <QStringList>

namespace kav {

namespace {

bool g_countersChanged = false;

// gAutoNumbers holds the counters of user, std, logon, uarea and ext in this order.
int32_t& Counter(const TKavStdRow*)
{
    return gAutoNumbers[1];
}
int32_t& Counter(const TKavLogonRow*)
{
    return gAutoNumbers[2];
}
int32_t& Counter(const TKavUAreaRow*)
{
    return gAutoNumbers[3];
}
int32_t& Counter(const TKavExtRow*)
{
    return gAutoNumbers[4];
}

// Texts of one table: the data columns after the id (in statement order) and
// their parameters.
struct TableSql {
    QString table;
    QString stateColumn;  // T_issue_status
    QString idColumn;     // T_auto
    QString idParam;
    QString blockColumn;      // T_data
    QStringList dataColumns;  // qdv_no, own columns, invalid_date, s_pin, h_pin
    QStringList dataParams;

    explicit TableSql(const AreaTableText& t)
        : table(QString::fromLatin1(t.table)),
          stateColumn(QString::fromLatin1(t.prefix) + QStringLiteral("_issue_status")),
          idColumn(QString::fromLatin1(t.prefix) + QStringLiteral("_auto")),
          idParam(QString::fromLatin1(t.idParam)),
          blockColumn(QString::fromLatin1(t.prefix) + QStringLiteral("_data"))
    {
        dataColumns << QStringLiteral("qdv_no");
        dataParams << QStringLiteral(":qdvno");
        if (*t.ownColumns) {
            dataColumns << QString::fromLatin1(t.ownColumns).split(u',');
            dataParams << QString::fromLatin1(t.ownParams).split(u',');
        }
        dataColumns << QStringLiteral("invalid_date") << QStringLiteral("s_pin") << QStringLiteral("h_pin");
        dataParams << QStringLiteral(":invaliddate") << QStringLiteral(":spin") << QStringLiteral(":hpin");
        insert = Insert(false);
        insertLog = Insert(true);
        insertFromPending = InsertFromPending();
        updateFromPending = UpdateFromPending();
        update = Update();
        remove = Delete();
    }

    QString insert;
    QString insertLog;
    QString insertFromPending;
    QString updateFromPending;
    QString update;
    QString remove;

    QString Where() const
    {
        return QStringLiteral(" WHERE ") + stateColumn + QStringLiteral("=:issue_status AND ") + idColumn + u'=' +
               idParam + u';';
    }

    // INSERT INTO T[_log](state,id,data...,block) VALUES(...)
    QString Insert(bool history) const
    {
        return QStringLiteral("INSERT INTO ") + table + (history ? QStringLiteral("_log") : QString()) + u'(' +
               stateColumn + u',' + idColumn + u',' + dataColumns.join(u',') + u',' + blockColumn +
               QStringLiteral(") VALUES(:issue_status,") + idParam + u',' + dataParams.join(u',') +
               QStringLiteral(",:block);");
    }

    // The pending row becomes the issued row.
    QString InsertFromPending() const
    {
        const QString columns = dataColumns.join(u',') + u',' + blockColumn;
        return QStringLiteral("INSERT INTO ") + table + u'(' + stateColumn + u',' + idColumn + u',' + columns +
               QStringLiteral(") SELECT :issue_status_new,") + idParam + u',' + columns + QStringLiteral(" FROM ") +
               table + Where();
    }

    // The issued row takes the pending row's values, block included.
    QString UpdateFromPending() const
    {
        QStringList sets;
        for (const QString& column : dataColumns + QStringList{blockColumn}) {
            sets << column + QStringLiteral("=(SELECT ") + column + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + idColumn + u'=' + idParam + QStringLiteral(" AND ") + stateColumn +
                        QStringLiteral("=:issue_status_new)");
        }
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + Where();
    }

    QString Update() const
    {
        QStringList sets;
        for (qsizetype i = 0; i < dataColumns.size(); ++i) {
            sets << dataColumns[i] + u'=' + dataParams[i];
        }
        sets << blockColumn + QStringLiteral("=:block");
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + Where();
    }

    QString Delete() const { return QStringLiteral("DELETE FROM ") + table + Where(); }
};

template <typename Row>
const TableSql& Sql()
{
    static const TableSql sql(AreaTable<Row>::kText);
    return sql;
}

template <typename Row>
SqlParams DataParams(const Row& row, int issueValue, int32_t id)
{
    SqlParams params;
    params.Int(":issue_status", issueValue)
        .Int(AreaTable<Row>::kText.idParam, id)
        .Text(":qdvno", QdvNoText(row.qdv_no))
        .Text(":invaliddate", StoredExpiry(row.invalid_date))
        .Int(":spin", row.s_pin)
        .Int(":hpin", row.h_pin)
        .Blob(":block", AreaTable<Row>::Block(row));
    AreaTable<Row>::BindOwn(params, row);
    return params;
}

SqlParams StateParams(const char* idParam, int32_t id, int issueValue)
{
    SqlParams params;
    params.Int(":issue_status", issueValue).Int(idParam, id);
    return params;
}

template <typename Row>
int WriteAreaTableRow(Row& row, int mode, int issueState, QString& message)
{
    const TableSql& sql = Sql<Row>();
    const char* idParam = AreaTable<Row>::kText.idParam;
    const int32_t id = AreaTable<Row>::Id(row);
    SqliteDb& db = BatchDb();
    bool ok = true;
    switch (mode) {
        case kWriteInsert:
            if (issueState == issue_state::kConfirm) {
                ok = db.Exec(
                    sql.insertFromPending,
                    StateParams(idParam, id, issue_state::kPending).Int(":issue_status_new", issue_state::kIssued));
            } else {
                int32_t& counter = Counter(&row);
                if (issueState == issue_state::kNone || id == 0) {
                    ++counter;
                    g_countersChanged = true;
                }
                const int32_t written = id > 0 ? id : counter;
                const bool history = issueState == kHistoryCopy;
                const int value = history ? AreaHistoryIssueValue(gUserIssueStatus) : WriteIssueValue(issueState);
                ok = db.Exec(history ? sql.insertLog : sql.insert, DataParams(row, value, written));
                AreaTable<Row>::Id(row) = written;
            }
            break;
        case kWriteUpdate:
            if (issueState == issue_state::kConfirm) {
                ok = db.Exec(
                    sql.updateFromPending,
                    StateParams(idParam, id, issue_state::kIssued).Int(":issue_status_new", issue_state::kPending));
            } else {
                ok = db.Exec(sql.update, DataParams(row, WriteIssueValue(issueState), id));
            }
            break;
        case kWriteDelete:
            if (gRemoteMode) {
                // A remote deletion is a pending row of its own; the row keeps its id.
                ok = db.Exec(sql.insert, DataParams(row, WriteIssueValue(issueState), id));
            } else {
                const int value = WriteIssueValue(issueState);
                ok = db.Exec(sql.remove, StateParams(idParam, id, value));
                if (ok && value == issue_state::kIssued) {
                    // A registered row that an earlier confirmation left beside the issued one goes with it.
                    ok = db.Exec(sql.remove, StateParams(idParam, id, issue_state::kNone));
                }
                AreaTable<Row>::Id(row) = 0;
            }
            break;
        default:
            return kDbOk;
    }
    if (ok && issueState == issue_state::kConfirm) {
        // The pending row goes, and the never-issued row of a remote first issue with it.
        ok = db.Exec(sql.remove, StateParams(idParam, AreaTable<Row>::Id(row), issue_state::kPending));
    }
    if (ok && (issueState == issue_state::kFirst || issueState == issue_state::kConfirm)) {
        ok = db.Exec(sql.remove, StateParams(idParam, AreaTable<Row>::Id(row), issue_state::kNone));
    }
    if (!ok) {
        message = QString::fromUtf8(AreaTable<Row>::kText.writeFail);
        return kDbFailed;
    }
    return kDbOk;
}

}  // namespace

int WriteStdRow(TKavStdRow& row, int mode, int issueState, QString& message)
{
    return WriteAreaTableRow(row, mode, issueState, message);
}

int WriteLogonRow(TKavLogonRow& row, int mode, int issueState, QString& message)
{
    return WriteAreaTableRow(row, mode, issueState, message);
}

int WriteUAreaRow(TKavUAreaRow& row, int mode, int issueState, QString& message)
{
    return WriteAreaTableRow(row, mode, issueState, message);
}

int WriteExtRow(TKavExtRow& row, int mode, int issueState, QString& message)
{
    return WriteAreaTableRow(row, mode, issueState, message);
}

bool TakeCountersChanged()
{
    const bool changed = g_countersChanged;
    g_countersChanged = false;
    return changed;
}

void MarkCountersChanged()
{
    g_countersChanged = true;
}

}  // namespace kav

#include "core/users/kav_user_read.h"

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_fill.h"

#include <array>
#include <optional>

namespace kav {

namespace {

// "SELECT ... FROM T WHERE [T_issue_status=:issue_status AND ]T_auto=:id LIMIT 1;"
template <typename Row>
QString AreaSelectSql(bool withState)
{
    const AreaTableText& t = AreaTable<Row>::kText;
    const QString prefix = QString::fromLatin1(t.prefix);
    QString from;
    if constexpr (std::is_same_v<Row, TKavStdRow>) {
        from = QStringLiteral(
            "SELECT std.*,areaname.areaname AS joined_areaname,areaname.subcode AS joined_subcode FROM std_tbl std "
            "LEFT OUTER JOIN areaname_tbl areaname ON std.areaname_auto=areaname.areaname_auto");
    } else {
        from = QStringLiteral("SELECT * FROM ") + QString::fromLatin1(t.table);
    }
    QString where = QStringLiteral(" WHERE ");
    if (withState) {
        where += prefix + QStringLiteral("_issue_status=:issue_status AND ");
    }
    // Of any state, the row the user holds now: pending before issued before registered.
    const QString order =
        withState ? QString() : QStringLiteral(" ORDER BY ") + prefix + QStringLiteral("_issue_status DESC");
    return from + where + prefix + QStringLiteral("_auto=") + QString::fromLatin1(t.idParam) + order +
           QStringLiteral(" LIMIT 1;");
}

// One area table's select, prepared at its first use and held: a list reads
// one row of it per user. There are two, with and without the issue state.
template <typename Row>
class AreaSelect {
public:
    int Read(SqliteDb& db, Row& row, TKavAreaNameRow* name, int32_t id, QString& message)
    {
        const AreaTableText& t = AreaTable<Row>::kText;
        static const QString failMessage = QString::fromUtf8(t.readFail);
        const int issueValue = AreaReadIssueValue(gUserIssueStatus);
        Prepared& prepared = m_prepared[issueValue >= 0 ? 1 : 0];
        if (!prepared.stmt) {
            prepared.stmt.emplace(db.Prepare(AreaSelectSql<Row>(issueValue >= 0)));
            if (!*prepared.stmt) {
                prepared.stmt.reset();
                message = failMessage;
                return kDbFailed;
            }
            prepared.columns = FindAreaColumns<Row>(**prepared.stmt);
            if constexpr (std::is_same_v<Row, TKavStdRow>) {
                prepared.areaName = (*prepared.stmt)->ColumnIndex(QStringLiteral("joined_areaname"));
                prepared.subcode = (*prepared.stmt)->ColumnIndex(QStringLiteral("joined_subcode"));
            }
        }
        SqliteStatement& stmt = **prepared.stmt;
        SqlParams params;
        params.Int(t.idParam, id);
        if (issueValue >= 0) {
            params.Int(":issue_status", issueValue);
        }
        const SqliteStatement::Step step = stmt.Bind(params) ? stmt.Next() : SqliteStatement::Step::Error;
        if (step != SqliteStatement::Step::Row) {
            stmt.Reset();
            if (step == SqliteStatement::Step::Done) {
                return kDbNoData;
            }
            message = failMessage;
            return kDbFailed;
        }
        row = Row{};
        ReadCommonColumns(row, stmt, prepared.columns);
        if constexpr (std::is_same_v<Row, TKavStdRow>) {
            *name = TKavAreaNameRow{};
            name->areaname_auto = row.areaname_auto;
            SetAnsiField(name->areaname, stmt.Text(prepared.areaName));
            SetAnsiField(name->subcode, stmt.Text(prepared.subcode));
        }
        // No half-read select keeps its read lock between users.
        stmt.Reset();
        return kDbOk;
    }

    // Reads one area; in the states 30 and 90 a missing or failing pending
    // row is read once more from the issued row.
    int ReadWithFallback(SqliteDb& db, Row& row, TKavAreaNameRow* name, int32_t id, QString& message)
    {
        AreaTable<Row>::Id(row) = id;
        int rc = Read(db, row, name, id, message);
        if (rc != kDbOk && (gUserIssueStatus == issue_state::kConfirm || gUserIssueStatus == issue_state::kPending)) {
            const uint16_t saved = gUserIssueStatus;
            gUserIssueStatus = issue_state::kIssued;
            rc = Read(db, row, name, id, message);
            gUserIssueStatus = saved;
        }
        return rc;
    }

private:
    struct Prepared {
        std::optional<SqlStatementRef> stmt;
        AreaColumns columns;
        int areaName = -1;
        int subcode = -1;
    };
    std::array<Prepared, 2> m_prepared;
};

}  // namespace

struct AreaRecordReader::Selects {
    AreaSelect<TKavStdRow> std;
    AreaSelect<TKavLogonRow> logon;
    AreaSelect<TKavUAreaRow> uarea;
    AreaSelect<TKavExtRow> ext;
};

AreaRecordReader::AreaRecordReader(SqliteDb& db) : m_db(db), m_selects(std::make_unique<Selects>()) {}

AreaRecordReader::~AreaRecordReader() = default;

int AreaRecordReader::Read(TKavUserRecords& records, QString& message)
{
    for (int area = 0; area < kAreaCount; ++area) {
        const int32_t id = records.user.areas[area].auto_;
        if (id == 0) {
            continue;
        }
        int rc = kDbOk;
        if (area < kStdAreaCount) {
            rc = m_selects->std.ReadWithFallback(m_db, records.std[area], &records.names[area], id, message);
        } else if (area == kAreaLogon) {
            rc = m_selects->logon.ReadWithFallback(m_db, records.logon, nullptr, id, message);
        } else if (area == kAreaUArea) {
            rc = m_selects->uarea.ReadWithFallback(m_db, records.uarea, nullptr, id, message);
        } else {
            rc = m_selects->ext.ReadWithFallback(m_db, records.ext[area - kAreaExt1], nullptr, id, message);
        }
        if (rc != kDbOk) {
            return rc;
        }
    }
    return kDbOk;
}

int ReadAreaRecords(SqliteDb& db, TKavUserRecords& records, QString& message)
{
    return AreaRecordReader(db).Read(records, message);
}

int ReadUserData(TKavUserRecords& records, TKavResult& result, QString& message)
{
    const QString name = AnsiField(records.user.kav_username);
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        const int issueValue = UserReadIssueValue(gUserIssueStatus);
        SqlParams params;
        params.Text(":kav_username", name);
        QString sql = QStringLiteral("SELECT * FROM user_tbl WHERE ");
        if (issueValue >= 0) {
            sql += QStringLiteral("issue_status=:issue_status AND ");
            params.Int(":issue_status", issueValue);
        }
        sql += QStringLiteral("kav_username=:kav_username ORDER BY kav_username,data_date DESC LIMIT 1;");
        UserQuery query(db, sql, params, kUserReadFail, msg);
        const int step = query.Next();
        if (step <= 0) {
            return step < 0 ? int(kDbFailed) : int(kDbNoData);
        }
        FillUserRowFromColumns(records.user, query.Row());
        const int rc = ReadAreaRecords(db, records, msg);
        if (rc != kDbOk) {
            return rc;
        }
        // A row of another QDV cannot be read as this user's data.
        return DecipherUserRecords(records, result) == kDbOk ? int(kDbOk) : int(kDbQdvFailed);
    });
}

}  // namespace kav

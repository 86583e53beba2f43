#include "core/users/kav_user_read.h"

#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_fill.h"

namespace kav {

namespace {

const QString kUserReadFail = QStringLiteral("ユーザー情報の取得に失敗しました。");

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
    return from + where + prefix + QStringLiteral("_auto=") + QString::fromLatin1(t.idParam) +
           QStringLiteral(" LIMIT 1;");
}

template <typename Row>
int ReadAreaRow(SqliteDb& db, Row& row, TKavAreaNameRow* name, int32_t id, QString& message)
{
    const AreaTableText& t = AreaTable<Row>::kText;
    const int issueValue = AreaReadIssueValue(gUserIssueStatus);
    SqlParams params;
    params.Int(t.idParam, id);
    if (issueValue >= 0) {
        params.Int(":issue_status", issueValue);
    }
    const QString failMessage = QString::fromUtf8(t.readFail);
    UserQuery query(db, AreaSelectSql<Row>(issueValue >= 0), params, failMessage, message);
    const int step = query.Next();
    if (step <= 0) {
        return step < 0 ? kDbFailed : kDbNoData;
    }
    const SqliteStatement& stmt = query.Row();
    row = Row{};
    ReadCommonColumns(row, stmt);
    if constexpr (std::is_same_v<Row, TKavStdRow>) {
        *name = TKavAreaNameRow{};
        name->areaname_auto = row.areaname_auto;
        SetAnsiField(name->areaname, stmt.Text(QStringLiteral("joined_areaname")));
        SetAnsiField(name->subcode, stmt.Text(QStringLiteral("joined_subcode")));
    }
    return kDbOk;
}

// Reads one area; in the states 30 and 90 a missing or failing pending row is
// read once more from the issued row.
template <typename Row>
int ReadAreaWithFallback(SqliteDb& db, Row& row, TKavAreaNameRow* name, int32_t id, QString& message)
{
    AreaTable<Row>::Id(row) = id;
    int rc = ReadAreaRow(db, row, name, id, message);
    if (rc != kDbOk && (gUserIssueStatus == issue_state::kConfirm || gUserIssueStatus == issue_state::kPending)) {
        const uint16_t saved = gUserIssueStatus;
        gUserIssueStatus = issue_state::kIssued;
        rc = ReadAreaRow(db, row, name, id, message);
        gUserIssueStatus = saved;
    }
    return rc;
}

}  // namespace

int ReadAreaRecords(SqliteDb& db, TKavUserRecords& records, QString& message)
{
    for (int area = 0; area < kAreaCount; ++area) {
        const int32_t id = records.user.areas[area].auto_;
        if (id == 0) {
            continue;
        }
        int rc = kDbOk;
        if (area < kStdAreaCount) {
            rc = ReadAreaWithFallback(db, records.std[area], &records.names[area], id, message);
        } else if (area == kAreaLogon) {
            rc = ReadAreaWithFallback<TKavLogonRow>(db, records.logon, nullptr, id, message);
        } else if (area == kAreaUArea) {
            rc = ReadAreaWithFallback<TKavUAreaRow>(db, records.uarea, nullptr, id, message);
        } else {
            rc = ReadAreaWithFallback<TKavExtRow>(db, records.ext[area - kAreaExt1], nullptr, id, message);
        }
        if (rc != kDbOk) {
            return rc;
        }
    }
    return kDbOk;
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

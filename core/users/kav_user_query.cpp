#include "core/users/kav_user_query.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_sql_text.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_fill.h"
#include "core/users/kav_user_read.h"

#include <QStringList>
#include <array>

namespace kav {

namespace {

const char kMainListSelect[] =
    "SELECT DISTINCT user_tbl.*,std1.invalid_date AS std1_invalid_date,std2.invalid_date AS std2_invalid_date,"
    "std3.invalid_date AS std3_invalid_date,std4.invalid_date AS std4_invalid_date,logon.username AS logon_username,"
    "logon.invalid_date AS logon_invalid_date FROM (SELECT * FROM user_tbl WHERE issue_status=(SELECT MAX(issue_status) "
    "FROM user_tbl u WHERE user_tbl.user_auto=u.user_auto)) user_tbl";

const char kMainListJoins[] =
    " LEFT OUTER JOIN (SELECT std_auto,invalid_date FROM std_tbl WHERE std_issue_status=(SELECT MAX(std_issue_status) "
    "FROM std_tbl s1 WHERE std_tbl.std_auto=s1.std_auto AND area_no=1)) std1 ON user_tbl.std1_auto=std1.std_auto "
    "LEFT OUTER JOIN (SELECT std_auto,invalid_date FROM std_tbl WHERE std_issue_status=(SELECT MAX(std_issue_status) "
    "FROM std_tbl s2 WHERE std_tbl.std_auto=s2.std_auto AND area_no=2)) std2 ON user_tbl.std2_auto=std2.std_auto "
    "LEFT OUTER JOIN (SELECT std_auto,invalid_date FROM std_tbl WHERE std_issue_status=(SELECT MAX(std_issue_status) "
    "FROM std_tbl s3 WHERE std_tbl.std_auto=s3.std_auto AND area_no=3)) std3 ON user_tbl.std3_auto=std3.std_auto "
    "LEFT OUTER JOIN (SELECT std_auto,invalid_date FROM std_tbl WHERE std_issue_status=(SELECT MAX(std_issue_status) "
    "FROM std_tbl s4 WHERE std_tbl.std_auto=s4.std_auto AND area_no=4)) std4 ON user_tbl.std4_auto=std4.std_auto "
    "LEFT OUTER JOIN (SELECT logon_auto,username,invalid_date FROM logon_tbl WHERE "
    "logon_issue_status=(SELECT MAX(logon_issue_status) FROM logon_tbl lo WHERE logon_tbl.logon_auto=lo.logon_auto)) "
    "logon ON user_tbl.logon_auto=logon.logon_auto "
    "LEFT OUTER JOIN (SELECT uarea_auto FROM uarea_tbl WHERE uarea_issue_status=(SELECT MAX(uarea_issue_status) "
    "FROM uarea_tbl ua WHERE uarea_tbl.uarea_auto=ua.uarea_auto)) uarea ON user_tbl.uarea_auto=uarea.uarea_auto "
    "LEFT OUTER JOIN (SELECT ext_auto FROM ext_tbl WHERE ext_issue_status=(SELECT MAX(ext_issue_status) "
    "FROM ext_tbl e1 WHERE ext_tbl.ext_auto=e1.ext_auto)) ext1 ON user_tbl.ext1_auto=ext1.ext_auto "
    "LEFT OUTER JOIN (SELECT ext_auto FROM ext_tbl WHERE ext_issue_status=(SELECT MAX(ext_issue_status) "
    "FROM ext_tbl e2 WHERE ext_tbl.ext_auto=e2.ext_auto)) ext2 ON user_tbl.ext2_auto=ext2.ext_auto "
    "LEFT OUTER JOIN (SELECT ext_auto FROM ext_tbl WHERE ext_issue_status=(SELECT MAX(ext_issue_status) "
    "FROM ext_tbl e3 WHERE ext_tbl.ext_auto=e3.ext_auto)) ext3 ON user_tbl.ext3_auto=ext3.ext_auto";

const char kListOrder[] = " ORDER BY user_tbl.kav_username,user_tbl.data_date;";

void AddTextFilter(QStringList& parts, SqlParams& params, const char* column, const char* param, const QString& value)
{
    if (value.isEmpty()) {
        return;
    }
    QString pattern = value;
    bool escaped = false;
    const QString name = QString::fromLatin1(param);
    if (EscapeLikePattern(pattern, escaped)) {
        parts << QString::fromLatin1(column) + QStringLiteral(" LIKE ") + name +
                     (escaped ? QStringLiteral(" ESCAPE '$'") : QString());
    } else {
        parts << QString::fromLatin1(column) + u'=' + name;
    }
    params.Text(param, pattern);
}

// Reads the query's rows in order: `take` fills and hands on one row and
// sets `more` to false to end the reading there; a result of it other than
// kDbOk ends the reading with that result. No row at all gives kDbNoData.
template <typename TakeRow>
int ReadRows(UserQuery& query, TakeRow&& take)
{
    bool any = false;
    bool more = true;
    while (more) {
        const int step = query.Next();
        if (step < 0) {
            return int(kDbFailed);
        }
        if (step == 0) {
            break;
        }
        any = true;
        const int rc = take(query.Row(), more);
        if (rc != kDbOk) {
            return rc;
        }
    }
    return any ? int(kDbOk) : int(kDbNoData);
}

}  // namespace

int QueryUserList(const TKavUserRow& filter, const UserRowCallback& callback, TKavResult& result, QString& message,
                  UserBlockCheck check)
{
    const int kind = filter.key_status;
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        QStringList parts;
        SqlParams params;
        const int issueValue = UserListIssueValue(gUserIssueStatus);
        if (issueValue >= 0) {
            parts << QStringLiteral("issue_status=:issue_status");
            params.Int(":issue_status", issueValue);
        }
        if (filter.user_auto > 0) {
            parts << QStringLiteral("user_auto=:userauto");
            params.Int(":userauto", filter.user_auto);
        }
        AddTextFilter(parts, params, "kav_username", ":kav_username", AnsiField(filter.kav_username));
        AddTextFilter(parts, params, "serialno", ":serialno", AnsiField(filter.serialno));
        switch (kind) {
            case kListAllUsers:
            case kListUserBlocks:
            case kListMain:
                break;
            case kListIssuedUsers:
                parts << (parts.isEmpty() ? QStringLiteral("(key_status<>:keystatus) OR (serialno<>'')")
                                          : QStringLiteral("((key_status<>:keystatus) OR (serialno<>''))"));
                params.Int(":keystatus", key_state::kNone);
                break;
            case kListNotIssued:
                parts << QStringLiteral("key_status=:keystatus");
                params.Int(":keystatus", key_state::kNone);
                break;
            default:
                parts << QStringLiteral("key_status<>:keystatus");
                params.Int(":keystatus", kind);
                break;
        }
        const QString where =
            parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
        const QString sql = kind == kListMain
                                ? QString::fromLatin1(kMainListSelect) + QString::fromLatin1(kMainListJoins) + where +
                                      QLatin1String(kListOrder)
                                : QStringLiteral("SELECT user_tbl.* FROM user_tbl") + where + QLatin1String(kListOrder);
        UserQuery query(db, sql, params, kUserReadFail, msg);
        const bool userBlockOnly = kind == kListUserBlocks || kind == kListNotIssued || kind == kListMain;
        std::array<int, 6> joined{-1, -1, -1, -1, -1, -1};
        TKavUserRecords rows;
        bool firstRow = true;
        AreaRecordReader areas(db);
        return ReadRows(query, [&](const SqliteStatement& stmt, bool& more) {
            rows = TKavUserRecords{};
            FillUserRowFromColumns(rows.user, stmt);
            if (userBlockOnly) {
                // The area rows hold no id here, so only the user block is deciphered.
                const int rc = check == UserBlockCheck::EveryRow || firstRow ? DecipherUserRecords(rows, result) : kDbOk;
                if (rc != kDbOk) {
                    return rc;
                }
                if (kind == kListMain) {
                    // The joined columns by their aliases, looked up once per query.
                    if (joined[0] < 0) {
                        for (int i = 0; i < kStdAreaCount; ++i) {
                            joined[size_t(i)] = stmt.ColumnIndex(QStringLiteral("std%1_invalid_date").arg(i + 1));
                        }
                        joined[4] = stmt.ColumnIndex(QStringLiteral("logon_username"));
                        joined[5] = stmt.ColumnIndex(QStringLiteral("logon_invalid_date"));
                    }
                    for (int i = 0; i < kStdAreaCount; ++i) {
                        SetExpiryFromColumn(rows.std[i].invalid_date, stmt.Text(joined[size_t(i)]));
                    }
                    SetAnsiField(rows.logon.username, stmt.Text(joined[4]));
                    SetExpiryFromColumn(rows.logon.invalid_date, stmt.Text(joined[5]));
                }
            } else {
                int rc = areas.Read(rows, msg);
                if (rc != kDbOk) {
                    return rc;
                }
                if (DecipherUserRecords(rows, result) != kDbOk) {
                    return int(kDbQdvFailed);
                }
            }
            firstRow = false;
            more = !callback || callback(rows);
            return int(kDbOk);
        });
    });
}

QString MainUserListQueryText()
{
    return QString::fromLatin1(kMainListSelect) + QString::fromLatin1(kMainListJoins) + QLatin1String(kListOrder);
}

int QueryUserLogonList(const TKavUserRow& filterUser, const TKavLogonRow& filterLogon, const LogonRowCallback& callback,
                       TKavResult& result, QString& message)
{
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        QStringList parts;
        SqlParams params;
        const int state = gUserIssueStatus;
        params.Int(":issue_status",
                   state == issue_state::kIssued || state == issue_state::kPending ? state : issue_state::kNone);
        AddTextFilter(parts, params, "kav_username", ":kav_username", AnsiField(filterUser.kav_username));
        parts << (state != issue_state::kNone ? QStringLiteral("logon_status IN(4,5)")
                                              : QStringLiteral("logon.logon_auto<>0"));
        AddTextFilter(parts, params, "username", ":l_username", AnsiField(filterLogon.username));
        AddTextFilter(parts, params, "fullname", ":l_fullname", AnsiField(filterLogon.fullname));
        AddTextFilter(parts, params, "comment", ":l_comment", AnsiField(filterLogon.comment));
        AddTextFilter(parts, params, "alias", ":l_alias", AnsiField(filterLogon.alias));
        AddTextFilter(parts, params, "domain", ":l_domain", AnsiField(filterLogon.domain));
        AddTextFilter(parts, params, "groupname", ":l_groupname", AnsiField(filterLogon.group));
        const QString sql =
            QStringLiteral(
                "SELECT issue_status,kav_username,serialno,key_status,key_date,user_data,logon.logon_auto,logon.qdv_no,"
                "logon.username,logon.fullname,logon.comment,logon.domain,logon.groupname,logon.groupfunc,"
                "logon.function,logon.extcode,logon.alias,logon.invalid_date,logon.s_pin,logon.h_pin,logon.logon_data,"
                "data_date FROM (SELECT * FROM user_tbl WHERE issue_status=:issue_status) user_tbl LEFT OUTER JOIN (SELECT * "
                "FROM "
                "logon_tbl WHERE logon_issue_status=:issue_status) logon ON user_tbl.logon_auto=logon.logon_auto "
                "WHERE ") +
            parts.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY kav_username,data_date;");
        UserQuery query(db, sql, params, kUserReadFail, msg);
        TKavUserRecords rows;
        return ReadRows(query, [&](const SqliteStatement& stmt, bool& more) {
            rows = TKavUserRecords{};
            TKavUserRow& user = rows.user;
            user.issue_status = int16_t(stmt.Int(0));
            SetAnsiField(user.kav_username, stmt.Text(1));
            SetAnsiField(user.serialno, stmt.Text(2));
            user.key_status = int16_t(stmt.Int(3));
            user.key_date = SystemTimeFromText(stmt.Text(4));
            // The logon-side lists keep a user's newest row by it.
            user.data_date = SystemTimeFromText(stmt.Text(21));
            CopyBlockFrom(user.user_data, stmt.Bytes(5));
            TKavLogonRow& logon = rows.logon;
            logon.logon_auto = int32_t(stmt.Int(6));
            SetQdvNo(logon.qdv_no, stmt.Text(7));
            SetAnsiField(logon.username, stmt.Text(8));
            SetAnsiField(logon.fullname, stmt.Text(9));
            SetAnsiField(logon.comment, stmt.Text(10));
            SetAnsiField(logon.domain, stmt.Text(11));
            SetAnsiField(logon.group, stmt.Text(12) + stmt.Text(13));
            logon.function = int32_t(stmt.Int(14));
            SetAnsiField(logon.extcode, stmt.Text(15));
            SetAnsiField(logon.alias, stmt.Text(16));
            SetExpiryFromColumn(logon.invalid_date, stmt.Text(17));
            logon.s_pin = int16_t(stmt.Int(18));
            logon.h_pin = int16_t(stmt.Int(19));
            CopyBlockFrom(logon.logon_data, stmt.Bytes(20));
            const int rc = DecipherUserRecords(rows, result);
            if (rc != kDbOk) {
                return rc;
            }
            more = !callback || callback(rows.user, rows.logon);
            return int(kDbOk);
        });
    });
}

}  // namespace kav

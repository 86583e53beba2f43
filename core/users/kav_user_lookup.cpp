#include "core/users/kav_user_lookup.h"

#include "core/db/kav_db_connection.h"
#include "core/result/kav_message.h"
#include "core/users/kav_user_fill.h"
#include "core/users/kav_user_records.h"

#include <QStringList>

namespace kav {

namespace {

const QString kNameListFail = QStringLiteral("Kavユーザー名の確認に失敗しました。");

}  // namespace

int CountUsers(TKavUserRow& row, QString& message)
{
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        QStringList parts;
        SqlParams params;
        const QString name = AnsiField(row.kav_username);
        const QString serial = AnsiField(row.serialno);
        if (!name.isEmpty()) {
            parts << QStringLiteral("kav_username=:kav_username");
            params.Text(":kav_username", name);
        }
        if (!serial.isEmpty()) {
            parts << QStringLiteral("serialno=:serialno");
            params.Text(":serialno", serial);
        }
        if (row.user_auto > 0) {
            parts << QStringLiteral("user_auto=:userauto");
            params.Int(":userauto", row.user_auto);
        }
        const QString where = parts.join(QStringLiteral(" AND "));
        int64_t count = 0;
        {
            UserQuery query(db,
                            QStringLiteral("SELECT kav_username,serialno,COUNT(kav_username) AS cnt FROM user_tbl") +
                                (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + u';',
                            params, kUserReadFail, msg);
            if (query.Next() <= 0) {
                msg = kUserReadFail;
                return int(kDbFailed);
            }
            if (name.isEmpty()) {
                SetAnsiField(row.kav_username, query.Row().Text(0));
            }
            count = query.Row().Int(2);
        }
        if (count == 0) {
            return int(kDbNoData);
        }
        QString sql = QStringLiteral(
            "SELECT std1_auto,std2_auto,std3_auto,std4_auto,logon_auto,uarea_auto,ext1_auto,ext2_auto,ext3_auto "
            "FROM user_tbl WHERE ");
        if (!where.isEmpty()) {
            sql += where + QStringLiteral(" AND ");
        }
        sql += QStringLiteral("issue_status IN(10,9) LIMIT 1;");
        UserQuery ids(db, sql, params, kUserReadFail, msg);
        const int step = ids.Next();
        if (step < 0) {
            return int(kDbFailed);
        }
        if (step > 0) {
            for (int area = 0; area < kAreaCount; ++area) {
                row.areas[area].auto_ = int32_t(ids.Row().Int(area));
            }
        }
        return int(kDbOk);
    });
}

int GetLatestIssueStatus(const char (&userName)[21], uint16_t& issueStatus, QString& message)
{
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        UserQuery query(db,
                        QStringLiteral("SELECT issue_status FROM user_tbl WHERE data_date=(SELECT MAX(data_date) FROM "
                                       "user_tbl WHERE kav_username=:kav_username) AND kav_username=:kav_username;"),
                        SqlParams().Text(":kav_username", AnsiField(userName)), kUserReadFail, msg);
        const int step = query.Next();
        if (step < 0) {
            return int(kDbFailed);
        }
        if (step > 0) {
            issueStatus = uint16_t(query.Row().Int(0));
        }
        return int(kDbOk);
    });
}

int ListUserNamesAndSerials(QStringList& names, QStringList& serials, QString& message)
{
    return RunReadingInBatch(message, [&](SqliteDb& db, QString& msg) {
        UserQuery query(db, QStringLiteral("SELECT kav_username,serialno FROM user_tbl ORDER BY kav_username;"), {},
                        kNameListFail, msg);
        for (;;) {
            const int step = query.Next();
            if (step <= 0) {
                return step < 0 ? int(kDbFailed) : int(kDbOk);
            }
            names << query.Row().Text(0);
            serials << query.Row().Text(1);
        }
    });
}

}  // namespace kav

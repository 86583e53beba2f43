#include "core/users/kav_user_admin.h"

#include "core/db/kav_db_connection.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_records.h"
#include "core/users/kav_user_write.h"

#include <QDateTime>

namespace kav {

namespace {

const char kCopyDeletedToLog[] =
    "INSERT INTO user_tbl_log(issue_status,user_auto,kav_username,serialno,data_status,key_status,key_date,user_data,"
    "std1_auto,std1_update,std1_status,std2_auto,std2_update,std2_status,std3_auto,std3_update,std3_status,std4_auto,"
    "std4_update,std4_status,logon_auto,logon_update,logon_status,uarea_auto,uarea_update,uarea_status,ext1_auto,"
    "ext1_update,ext1_status,ext2_auto,ext2_update,ext2_status,ext3_auto,ext3_update,ext3_status) SELECT "
    ":issue_status,user_auto,kav_username,serialno,:datastatus,key_status,key_date,user_data,std1_auto,std1_update,"
    "std1_status,std2_auto,std2_update,std2_status,std3_auto,std3_update,std3_status,std4_auto,std4_update,"
    "std4_status,logon_auto,logon_update,logon_status,uarea_auto,uarea_update,uarea_status,ext1_auto,ext1_update,"
    "ext1_status,ext2_auto,ext2_update,ext2_status,ext3_auto,ext3_update,ext3_status FROM user_tbl WHERE "
    "issue_status=:issue_status AND kav_username=:kav_username";

const char kRecomputeKeyStatus[] =
    "UPDATE user_tbl SET key_status=(SELECT CASE WHEN issue_status=0 THEN 0 WHEN issue_status IN(10,9) AND "
    "std1_auto=0 AND std2_auto=0 AND std3_auto=0 AND std4_auto=0 AND logon_auto=0 AND uarea_auto=0 AND ext1_auto=0 "
    "AND ext2_auto=0 AND ext3_auto=0 THEN 4 ELSE 1 END FROM user_tbl WHERE kav_username=:kav_username) WHERE "
    "kav_username=:kav_username;";

int DeletionIssueValue(int state)
{
    switch (state) {
        case 9:
            return 9;
        case 10:
        case 20:
        case 30:
        case 999:
            return 10;
        case 90:
            return 90;
        default:
            return 0;
    }
}

// Clears the remote mode for a scope: deleting a user never writes pending rows.
class ScopedLocalMode {
public:
    ScopedLocalMode() : m_saved(gRemoteMode) { gRemoteMode = false; }
    ~ScopedLocalMode() { gRemoteMode = m_saved; }
    ScopedLocalMode(const ScopedLocalMode&) = delete;
    ScopedLocalMode& operator=(const ScopedLocalMode&) = delete;

private:
    bool m_saved;
};

}  // namespace

int RenameKavUser(const QString& newName, const QString& oldName, QString& message)
{
    const int state = gUserIssueStatus;
    int value = -1;
    if (state == issue_state::kNone) {
        value = issue_state::kNone;
    } else if (state == issue_state::kIssued || state == issue_state::kFirst || state == issue_state::kConfirm ||
               state == issue_state::kAny) {
        value = issue_state::kIssued;
    }
    if (value < 0) {
        message = kUserWriteFail;
        return kDbFailed;
    }
    return RunWriting(message, kUserWriteFail, [&](SqliteDb& db, QString& msg) {
        const QString now = CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!db.Exec(QStringLiteral("UPDATE user_tbl SET kav_username=:kav_username_new,data_date=:datadate WHERE "
                                    "issue_status=:issue_status AND kav_username=:kav_username;"),
                     SqlParams()
                         .Text(":kav_username_new", newName)
                         .Text(":datadate", now)
                         .Int(":issue_status", value)
                         .Text(":kav_username", oldName))) {
            msg = kUserWriteFail;
            return int(kDbFailed);
        }
        if (db.Changes() == 0) {
            return int(kDbNoData);
        }
        // The history copy of a user with a card: judged by the renamed row
        // itself, in this transaction, whatever the caller holds in memory.
        if (!db.Exec(QStringLiteral("INSERT INTO user_tbl_log SELECT * FROM user_tbl WHERE issue_status=:issue_status "
                                    "AND kav_username=:kav_username AND key_status<>:keystatus;"),
                     SqlParams()
                         .Int(":issue_status", value)
                         .Text(":kav_username", newName)
                         .Int(":keystatus", key_state::kNone))) {
            msg = kUserWriteFail;
            return int(kDbFailed);
        }
        return int(kDbOk);
    });
}

namespace {

// With onlyThisRow, the rows of the user number that row was read from go,
// whatever their date: a newer row of the same name and state stays.
int DeleteUserRows(const TKavUserRow& row, bool onlyThisRow, QString& message)
{
    TKavUserRecords fresh;
    std::memcpy(fresh.user.kav_username, row.kav_username, sizeof row.kav_username);
    fresh.user.data_date = SystemTimeNow();
    fresh.user.data_status = 2;
    for (int area = 0; area < kAreaCount; ++area) {
        const int32_t id = row.areas[area].auto_;
        fresh.user.areas[area].auto_ = id;
        if (id != 0) {
            fresh.user.areas[area].update = 1;
            fresh.user.areas[area].status = 3;
            // The area rows are deleted by the ids the user row holds.
            SetAreaRowId(fresh, area, id);
        }
    }
    TKavUserRecords stored;
    TKavResult result;
    if (EncipherUserRecords(fresh, stored, result) != kDbOk) {
        return kDbQdvFailed;
    }
    const int state = gUserIssueStatus;
    const int value = DeletionIssueValue(state);
    const QString name = AnsiField(row.kav_username);
    const bool endBatch = CommandCode != cmd::kUserMultiDelete && CommandCode != cmd::kRemoteCancel;
    ScopedLocalMode local;
    return RunUserWrite(
        [&](QString& msg) {
            int rc = WriteAreaRows(stored, msg);
            if (rc != kDbOk) {
                return rc;
            }
            SqliteDb& db = BatchDb();
            const QString ofRow = onlyThisRow ? QStringLiteral(" AND user_auto=:user_auto") : QString();
            if (state != issue_state::kNone &&
                !db.Exec(QString::fromUtf8(kCopyDeletedToLog) + ofRow + u';',
                         SqlParams()
                             .Int(":issue_status", value)
                             .Int(":datastatus", 2)
                             .Text(":kav_username", name)
                             .Int(":user_auto", row.user_auto))) {
                msg = kUserWriteFail;
                return int(kDbFailed);
            }
            const QString oldestOfState =
                state == issue_state::kPending ? QStringLiteral("issue_status=:issue_status AND ") : QString();
            const QString which = onlyThisRow ? ofRow + u';'
                                              : QStringLiteral(" AND data_date=(SELECT MIN(data_date) FROM user_tbl WHERE ") +
                                                    oldestOfState +
                                                    QStringLiteral("kav_username=:kav_username GROUP BY kav_username);");
            if (!db.Exec(QStringLiteral("DELETE FROM user_tbl WHERE issue_status=:issue_status AND "
                                        "kav_username=:kav_username") +
                             which,
                         SqlParams().Int(":issue_status", value).Text(":kav_username", name).Int(":user_auto",
                                                                                                 row.user_auto))) {
                msg = kUserWriteFail;
                return int(kDbFailed);
            }
            if (db.Changes() == 0) {
                return int(kDbNoData);
            }
            if (state == issue_state::kPending &&
                !db.Exec(QString::fromUtf8(kRecomputeKeyStatus), SqlParams().Text(":kav_username", name))) {
                msg = kUserWriteFail;
                return int(kDbFailed);
            }
            return int(kDbOk);
        },
        endBatch, message);
}

}  // namespace

int DeleteKavUser(const TKavUserRow& row, QString& message)
{
    return DeleteUserRows(row, false, message);
}

int DeleteReplacedKavUser(const TKavUserRow& row, QString& message)
{
    return DeleteUserRows(row, true, message);
}

}  // namespace kav

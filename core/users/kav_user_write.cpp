#include "core/users/kav_user_write.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_staged_files.h"
#include "core/db/kav_db_counters.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_area_write.h"
#include "core/users/kav_user_cipher.h"
#include "core/users/kav_user_fill.h"

#include <QStringList>

namespace kav {

namespace {

// The user columns after the two dates, in table order: the nine slots.
QStringList SlotColumns()
{
    QStringList columns;
    for (int area = 0; area < kAreaCount; ++area) {
        const QString prefix = QString::fromLatin1(SlotColumnPrefix(area));
        columns << prefix + QStringLiteral("_auto") << prefix + QStringLiteral("_update")
                << prefix + QStringLiteral("_status");
    }
    return columns;
}

QStringList SlotParams()
{
    QStringList params;
    for (int area = 0; area < kAreaCount; ++area) {
        const QString prefix = u':' + QString::fromLatin1(SlotColumnPrefix(area));
        params << prefix + QStringLiteral("auto") << prefix + QStringLiteral("update")
               << prefix + QStringLiteral("status");
    }
    return params;
}

void BindSlots(SqlParams& params, const TKavUserRow& row)
{
    static const std::vector<QByteArray> utf8 = [] {
        std::vector<QByteArray> names;
        for (const QString& name : SlotParams()) {
            names.push_back(name.toLatin1());
        }
        return names;
    }();
    for (int area = 0; area < kAreaCount; ++area) {
        params.Int(utf8[size_t(area * 3)].constData(), row.areas[area].auto_)
            .Int(utf8[size_t(area * 3 + 1)].constData(), row.areas[area].update)
            .Int(utf8[size_t(area * 3 + 2)].constData(), row.areas[area].status);
    }
}

struct UserSql {
    QString insertValues;
    QString insertFromPending;
    QString copyToLog;
    QString markPending;
    QString updateFromPending;
    QString updateBlockByState;
    QString update;
    QString deleteState;

    UserSql()
    {
        const QStringList slotColumns = SlotColumns();
        const QStringList slotParams = SlotParams();
        insertValues = QStringLiteral(
                           "INSERT INTO user_tbl(issue_status,user_auto,kav_username,serialno,data_status,key_status,"
                           "data_date,key_date,user_data,") +
                       slotColumns.join(u',') +
                       QStringLiteral(
                           ") VALUES(:issue_status,:userauto,:kav_username,:serialno,:datastatus,:keystatus,"
                           ":datadate,:keydate,:block,") +
                       slotParams.join(u',') + QStringLiteral(");");
        insertFromPending =
            QStringLiteral(
                "INSERT INTO user_tbl(issue_status,user_auto,kav_username,serialno,data_status,key_status,"
                "user_data,") +
            slotColumns.join(u',') +
            QStringLiteral(
                ") SELECT :issue_status_new,user_auto,kav_username,serialno,data_status,:keystatus,"
                "user_data,") +
            slotColumns.join(u',') +
            QStringLiteral(" FROM user_tbl WHERE issue_status=:issue_status AND kav_username=:kav_username;");
        copyToLog = QStringLiteral(
            "INSERT INTO user_tbl_log SELECT * FROM user_tbl WHERE issue_status=:issue_status AND "
            "kav_username=:kav_username;");
        markPending = QStringLiteral(
            "UPDATE user_tbl SET key_status=2 WHERE issue_status IN(0,10) AND kav_username=:kav_username;");
        const auto fc = [](const QString& column) {
            return column + QStringLiteral("=(SELECT ") + column +
                   QStringLiteral(
                       " FROM user_tbl WHERE kav_username=:kav_username AND issue_status=:issue_status_new)");
        };
        QStringList sets;
        sets << QStringLiteral("issue_status=:issue_status_row") << fc(QStringLiteral("kav_username"))
             << fc(QStringLiteral("serialno")) << fc(QStringLiteral("data_status"))
             << QStringLiteral("key_status=:keystatus")
             << QStringLiteral("data_date=datetime(CURRENT_TIMESTAMP, 'LocalTime')")
             << QStringLiteral("key_date=datetime(CURRENT_TIMESTAMP, 'LocalTime')");
        for (int area = 0; area < kAreaCount; ++area) {
            sets << slotColumns[area * 3] + u'=' + slotParams[area * 3] << fc(slotColumns[area * 3 + 1])
                 << fc(slotColumns[area * 3 + 2]);
        }
        updateFromPending =
            QStringLiteral("UPDATE user_tbl SET ") + sets.join(u',') +
            QStringLiteral(
                " WHERE issue_status IN(:issue_status,:issue_status_failure) AND kav_username=:kav_username;");
        updateBlockByState = QStringLiteral(
            "UPDATE user_tbl SET user_data=:block WHERE issue_status=:issue_status_row AND "
            "kav_username=:kav_username;");
        QStringList plainSets;
        plainSets << QStringLiteral("issue_status=:issue_status_new") << QStringLiteral("kav_username=:kav_username")
                  << QStringLiteral("serialno=:serialno") << QStringLiteral("data_status=:datastatus")
                  << QStringLiteral("key_status=:keystatus") << QStringLiteral("data_date=:datadate")
                  << QStringLiteral("key_date=:keydate") << QStringLiteral("user_data=:block");
        for (int i = 0; i < slotColumns.size(); ++i) {
            plainSets << slotColumns[i] + u'=' + slotParams[i];
        }
        update = QStringLiteral("UPDATE user_tbl SET ") + plainSets.join(u',') +
                 QStringLiteral(
                     " WHERE issue_status IN(:issue_status,:issue_status_failure) AND kav_username=:kav_username;");
        deleteState =
            QStringLiteral("DELETE FROM user_tbl WHERE issue_status=:issue_status AND kav_username=:kav_username;");
    }
};

const UserSql& Sql()
{
    static const UserSql sql;
    return sql;
}

bool IsDataOnlyCommand(int code)
{
    return code == cmd::kUserNew || code == cmd::kUserUpdate || code == cmd::kUserCopy || code == cmd::kUserImport;
}

SqlParams RowParams(const TKavUserRow& row, bool emptyKeyDate)
{
    SqlParams params;
    params.Text(":kav_username", AnsiField(row.kav_username))
        .Text(":serialno", AnsiField(row.serialno))
        .Int(":datastatus", row.data_status)
        .Int(":keystatus", row.key_status)
        .Text(":datadate", SystemTimeText(row.data_date))
        .Text(":keydate", emptyKeyDate ? QString() : SystemTimeText(row.key_date))
        .Blob(":block", BlockBytes(row.user_data));
    BindSlots(params, row);
    return params;
}

template <typename Row>
int WriteMember(int (*writer)(Row&, int, int, QString&), Row& row, int32_t& slotId, int mode, QString& message)
{
    Row copy = row;
    int rc = writer(copy, mode, gUserIssueStatus, message);
    if (rc != kDbOk) {
        return rc;
    }
    int32_t& copyId = AreaTable<Row>::Id(copy);
    if (copyId == 0) {
        copyId = slotId;
        slotId = 0;
    } else {
        slotId = copyId;
    }
    if (StateKeepsHistory(gUserIssueStatus)) {
        rc = writer(copy, kWriteInsert, kHistoryCopy, message);
    }
    return rc;
}

// A never-issued user's rows all become issued (or pending) rows: an area
// the issue leaves goes along as registered data that is not on the card, as
// one that did not reach the card does.
void TakeRegisteredAreasAlong(TKavUserRow& user)
{
    if (CommandCode != cmd::kKeyIssue || user.issue_status != issue_state::kNone ||
        (gUserIssueStatus != issue_state::kFirst && gUserIssueStatus != issue_state::kPending)) {
        return;
    }
    for (TKavAreaSlot& slot : user.areas) {
        if (slot.update != 1 && slot.auto_ != 0) {
            slot.update = 1;
            slot.status = 1;
        }
    }
}

}  // namespace

int AreaStatusToWriteMode(int slotStatus)
{
    switch (slotStatus) {
        case 1:
            return kWriteInsert;
        case 2:
            return kWriteUpdate;
        case 3:
        case 6:
            return kWriteDelete;
        case 4:
            return CommandCode == cmd::kWriteToKey && gUserIssueStatus != issue_state::kFirst ? kWriteUpdate
                                                                                              : kWriteInsert;
        case 5:
            return gUserIssueStatus == issue_state::kPending ? kWriteInsert : kWriteUpdate;
        default:
            return kWriteNothing;
    }
}

int WriteAreaRow(int32_t& slotId, TKavUserRecords& stored, int area, int mode, QString& message)
{
    if (mode == kWriteNothing) {
        return kDbOk;
    }
    if (area < kStdAreaCount) {
        return WriteMember(&WriteStdRow, stored.std[area], slotId, mode, message);
    }
    if (area == kAreaLogon) {
        return WriteMember(&WriteLogonRow, stored.logon, slotId, mode, message);
    }
    if (area == kAreaUArea) {
        return WriteMember(&WriteUAreaRow, stored.uarea, slotId, mode, message);
    }
    return WriteMember(&WriteExtRow, stored.ext[area - kAreaExt1], slotId, mode, message);
}

int WriteUserRow(TKavUserRow& row, int mode, int issueState, QString& message)
{
    const UserSql& sql = Sql();
    SqliteDb& db = BatchDb();
    const QString name = AnsiField(row.kav_username);
    bool ok = true;
    if (mode == kWriteInsert) {
        if (issueState == issue_state::kConfirm) {
            ok = db.Exec(sql.insertFromPending, SqlParams()
                                                    .Int(":issue_status_new", row.issue_status)
                                                    .Int(":keystatus", key_state::kIssued)
                                                    .Int(":issue_status", issue_state::kPending)
                                                    .Text(":kav_username", name));
        } else if (issueState == kHistoryCopy) {
            ok = db.Exec(sql.copyToLog,
                         SqlParams()
                             .Int(":issue_status", gUserIssueStatus == issue_state::kPending ? issue_state::kPending
                                                                                             : issue_state::kIssued)
                             .Text(":kav_username", name));
        } else {
            if (issueState == issue_state::kNone || row.user_auto <= 0) {
                ++gAutoNumbers[0];
                MarkCountersChanged();
            }
            const int32_t id = row.user_auto > 0 ? row.user_auto : gAutoNumbers[0];
            SqlParams params = RowParams(row, IsDataOnlyCommand(CommandCode));
            params.Int(":issue_status", WriteIssueValue(issueState)).Int(":userauto", id);
            ok = db.Exec(sql.insertValues, params);
            row.user_auto = id;
            if (ok && issueState == issue_state::kPending) {
                ok = db.Exec(sql.markPending, SqlParams().Text(":kav_username", name));
            }
        }
    } else if (mode == kWriteUpdate) {
        if (issueState == issue_state::kConfirm) {
            SqlParams params;
            params.Int(":issue_status_row", row.issue_status)
                .Int(":issue_status_new", issue_state::kPending)
                .Int(":issue_status", issue_state::kIssued)
                .Int(":issue_status_failure", issue_state::kFailed)
                .Int(":keystatus",
                     row.key_status == key_state::kPendingInvalidate ? key_state::kEmpty : key_state::kIssued)
                .Text(":kav_username", name);
            BindSlots(params, row);
            ok = db.Exec(sql.updateFromPending, params) &&
                 db.Exec(sql.updateBlockByState, SqlParams()
                                                     .Blob(":block", BlockBytes(row.user_data))
                                                     .Int(":issue_status_row", row.issue_status)
                                                     .Text(":kav_username", name));
        } else {
            const int value = WriteIssueValue(issueState);
            // A user whose remote update failed stays failed while the first
            // standard area of the last card run failed too.
            const bool staysFailed = row.issue_status == issue_state::kFailed && gAreaResults[1].Kind != 0 &&
                                     (row.key_status == key_state::kNone || row.key_status == key_state::kEmpty);
            SqlParams params = RowParams(row, IsDataOnlyCommand(CommandCode) || CommandCode == cmd::kSpareCard);
            params.Int(":issue_status", value)
                .Int(":issue_status_failure", issue_state::kFailed)
                .Int(":issue_status_new", staysFailed ? issue_state::kFailed : value);
            ok = db.Exec(sql.update, params);
        }
    } else {
        return kDbOk;
    }
    if (ok && issueState == issue_state::kFirst) {
        ok = db.Exec(sql.deleteState, SqlParams().Int(":issue_status", issue_state::kNone).Text(":kav_username", name));
    }
    if (ok && issueState == issue_state::kConfirm) {
        ok = db.Exec(sql.deleteState,
                     SqlParams().Int(":issue_status", issue_state::kPending).Text(":kav_username", name)) &&
             db.Exec(sql.deleteState, SqlParams().Int(":issue_status", issue_state::kNone).Text(":kav_username", name));
    }
    if (!ok) {
        message = kUserWriteFail;
        return kDbFailed;
    }
    return kDbOk;
}

int WriteAreaRows(TKavUserRecords& stored, QString& message)
{
    TKavUserRow& user = stored.user;
    bool allIssue = true;
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = user.areas[area];
        if (slot.update != 1) {
            continue;
        }
        // Its confirmation turns the pending user into the issued one, registered areas and all.
        allIssue = allIssue && (slot.status == 4 || slot.status == 1);
        int mode = AreaStatusToWriteMode(slot.status);
        if (mode == kWriteInsert && slot.status == 4 && slot.auto_ != 0 && gUserIssueStatus == issue_state::kIssued) {
            // An issued user's area that an earlier run left registered but
            // not on the card has its issued row already: issuing rewrites it.
            mode = kWriteUpdate;
        }
        const int rc = WriteAreaRow(slot.auto_, stored, area, mode, message);
        if (rc != kDbOk) {
            return rc;
        }
    }
    int mode = kWriteNothing;
    if (user.data_status == 0) {
        mode = kWriteInsert;
    } else if (user.data_status == 1) {
        const int state = gUserIssueStatus;
        const bool confirmAsInsert = state == issue_state::kConfirm && user.key_status != key_state::kPendingUpdate &&
                                     user.key_status != key_state::kPendingOnEmpty && allIssue;
        mode = state == issue_state::kPending || state == issue_state::kFirst || confirmAsInsert ? kWriteInsert
                                                                                                 : kWriteUpdate;
    } else {
        return kDbOk;
    }
    int rc = WriteUserRow(user, mode, gUserIssueStatus, message);
    if (rc == kDbOk && user.key_status != key_state::kNone) {
        rc = WriteUserRow(user, kWriteInsert, kHistoryCopy, message);
    }
    return rc;
}

int RunUserWrite(const std::function<int(QString&)>& body, bool endBatch, QString& message)
{
    int rc = kDbOk;
    if (!InBatchMode()) {
        rc = BeginDBBatch(message);
        if (rc != kDbOk) {
            return rc;
        }
    }
    // A bulk caller may hold the item itself; then it decides what to keep.
    const bool ownItem = !InBatchItem();
    if (ownItem) {
        rc = BeginBatchItem(message);
    }
    const auto counters = gAutoNumbers;
    if (!ownItem) {
        // The bulk caller's line may still roll back: the ids go back with it.
        AtBatchRollback([counters] { gAutoNumbers = counters; });
    }
    // Ids the caller's own writes handed out are still the caller's to write back.
    const bool callerChanged = TakeCountersChanged() && !ownItem;
    if (rc == kDbOk) {
        rc = body(message);
    }
    if (rc == kDbOk && TakeCountersChanged()) {
        rc = WriteAutoNumberRow(2, message);
    }
    if (callerChanged) {
        MarkCountersChanged();
    }
    if (ownItem) {
        QString itemMessage;
        const int itemRc = EndBatchItem(rc == kDbOk, itemMessage);
        if (rc == kDbOk && itemRc != kDbOk) {
            rc = itemRc;
            message = itemMessage;
        }
    }
    if (rc != kDbOk && ownItem) {
        gAutoNumbers = counters;
    }
    // Inside a caller's item the caller ends the batch: its other writes are to commit with this one.
    if (endBatch && ownItem && InBatchMode()) {
        QString endMessage;
        const int endRc = EndDBBatch(endMessage);
        if (rc == kDbOk && endRc != kDbOk) {
            rc = endRc;
            message = endMessage;
        }
    }
    return rc;
}

int WriteUserData(TKavUserRecords& rows, TKavResult& result, QString& message, const UserWriteStep& alongside)
{
    TakeRegisteredAreasAlong(rows.user);
    TKavUserRecords stored;
    if (EncipherUserRecords(rows, stored, result) != kDbOk) {
        DiscardStagedFiles();  // a file of the card step has no row to go with
        return kDbQdvFailed;
    }
    const int code = CommandCode;
    // The bulk commands, the CSV list of remote update files included, end their batch themselves.
    const bool endBatch = !(code == cmd::kUserDelete || code == cmd::kUserImport || code == cmd::kUserMerge ||
                            code == cmd::kUserMultiDelete || code == cmd::kRemoteCsvIssue ||
                            code == cmd::kRemoteCheck || code == cmd::kRemoteCancel);
    const int rc = RunUserWrite(
        [&](QString& msg) {
            const int written = WriteAreaRows(stored, msg);
            return written == kDbOk && alongside ? alongside(msg) : written;
        },
        endBatch, message);
    if (rc != kDbOk) {
        DiscardStagedFiles();
    }
    if (rc == kDbOk) {
        rows.user.user_auto = stored.user.user_auto;
        for (int area = 0; area < kAreaCount; ++area) {
            rows.user.areas[area].auto_ = stored.user.areas[area].auto_;
        }
    }
    return rc;
}

}  // namespace kav

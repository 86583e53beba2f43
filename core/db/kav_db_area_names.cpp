/*
 * Adds, deletes and lists the rows of areaname_tbl, and fits each change to the transaction it
 * runs in. Outside batch mode RunWriting runs the change; in batch mode it runs on the batch
 * connection and is not committed here. UpdateAreaNameTable checks for duplicates or use before it
 * writes, while AddAreaNameRow inserts directly and hands back the new row number. A message is
 * meaningful only with a result other than kDbOk, and some refusals set none.
 */
#include "core/db/kav_db_area_names.h"

#include "core/text/code_page.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"

#include <cstring>

namespace kav {

namespace {

// Checks the name and the subcode in one query, then inserts. An empty subcode is not checked, so
// several names may go without one.
int AddName(SqliteDb& db, const QString& name, const QString& subcode, QString& message)
{
    const SqlParams params = SqlParams().Text(":s_areaname", name).Text(":s_subcode", subcode);
    // In SQL a false comparison OR NULL gives NULL, which COUNT skips, so only matching rows are
    // counted. With the names A and B stored, adding A counts 1 and adding C counts 0. The
    // aggregate yields a row even for an empty table, so a missing row is a failure.
    const QString countSql =
        subcode.isEmpty() ? QStringLiteral("SELECT COUNT(areaname=:s_areaname OR NULL) AS AREACOUNT FROM areaname_tbl")
                          : QStringLiteral(
                                "SELECT COUNT(areaname=:s_areaname OR NULL) AS AREACOUNT,COUNT(subcode=:s_subcode OR "
                                "NULL) AS SUBCOUNT FROM areaname_tbl");
    int64_t areaCount = 0;
    int64_t subCount = 0;
    {
        // The inner block ends the use of this statement before the insert runs on the same
        // connection.
        SqlStatementRef query = db.Query(countSql, params);
        if (!query || query->Next() != SqliteStatement::Step::Row) {
            message = dbmsg::kAreaNameEdit;
            return kDbFailed;
        }
        areaCount = query->Int(0);
        subCount = subcode.isEmpty() ? 0 : query->Int(1);
    }
    // The name is tested first, so when both are taken the caller hears about the name.
    if (areaCount > 0) {
        message = dbmsg::kAreaNameExists.arg(name);
        return kDbAlreadyRegistered;
    }
    if (subCount > 0) {
        message = dbmsg::kSubcodeInUse.arg(subcode);
        return kDbSubcodeInUse;
    }
    if (!db.Exec(QStringLiteral("INSERT INTO areaname_tbl(areaname,subcode) VALUES(:s_areaname,:s_subcode);"),
                 params)) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    return kDbOk;
}

// Refuses a name that is still used by a standard area row or by a logged one: no current row and
// two logged rows give 2, and the name stays. The results for a name in use and for an unknown id
// leave the message untouched, so the caller must go by the code.
int DeleteName(SqliteDb& db, int32_t id, QString& message)
{
    const SqlParams params = SqlParams().Int(":areaname_auto", id);
    int64_t inUse = 0;
    int64_t present = 0;
    if (!db.QueryInt(QStringLiteral("SELECT (STD.COUNT_STD + STDLOG.COUNT_LOG) AS SUM_COUNT FROM (SELECT COUNT(*) AS "
                                    "COUNT_STD FROM std_tbl WHERE areaname_auto=:areaname_auto) AS STD,(SELECT "
                                    "COUNT(*) AS COUNT_LOG FROM std_tbl_log WHERE areaname_auto=:areaname_auto) AS "
                                    "STDLOG"),
                     inUse, params)) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    if (inUse > 0) {
        return kDbAreaNameInUse;
    }
    if (!db.QueryInt(QStringLiteral("SELECT COUNT(areaname) FROM areaname_tbl WHERE areaname_auto=:areaname_auto;"),
                     present, params)) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    // Tested separately because a DELETE that matches no row also succeeds.
    if (present == 0) {
        return kDbNoData;
    }
    if (!db.Exec(QStringLiteral("DELETE FROM areaname_tbl WHERE areaname_auto=:areaname_auto;"), params)) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    return kDbOk;
}

}  // namespace

int UpdateAreaNameTable(TKavAreaNameRow row, int mode, QString& message)
{
    // Mode 1 adds and mode 3 deletes; another mode does nothing and counts as success.
    if (mode != 1 && mode != 3) {
        return kDbOk;
    }
    const QString name = AnsiBufToStr(kCodePageAnsi, row.areaname);
    const QString subcode = AnsiBufToStr(kCodePageAnsi, row.subcode);
    auto body = [&](SqliteDb& db, QString& msg) {
        // Adding uses only the two texts of the row, deleting only its number.
        return mode == 1 ? AddName(db, name, subcode, msg) : DeleteName(db, row.areaname_auto, msg);
    };
    if (!InBatchMode()) {
        return RunWriting(message, dbmsg::kAreaNameEdit, body);
    }
    // No commit here: a commit in the middle of a line would keep what the
    // line wrote so far even when the line fails later.
    const int result = body(BatchDb(), message);
    // The other results that are not success are refusals made before anything was written, so
    // there is nothing of this call to undo.
    if (result == kDbFailed) {
        RollbackBatchWrite();
    }
    return result;
}

// No duplicate count is made beforehand; an insert that the database refuses comes back as
// kDbFailed. The id may be set even when a later step fails, so it is valid only with kDbOk.
int AddAreaNameRow(const QString& name, const QString& subcode, int32_t& id, QString& message)
{
    static const char kSavepoint[] = "areaname_add";
    auto insert = [&](SqliteDb& db, QString& msg) {
        if (!db.Exec(QStringLiteral("INSERT INTO areaname_tbl(areaname,subcode) VALUES(:s_areaname,:s_subcode);"),
                     SqlParams().Text(":s_areaname", name).Text(":s_subcode", subcode))) {
            msg = dbmsg::kAreaNameEdit;
            return kDbFailed;
        }
        id = int32_t(db.LastInsertRowId());
        return kDbOk;
    };
    if (!InBatchMode()) {
        return RunWriting(message, dbmsg::kAreaNameEdit, insert);
    }
    SqliteDb& db = BatchDb();
    // The savepoint confines a failed insert: rolling back to it removes this step alone and keeps
    // what the batch wrote before.
    if (!db.Savepoint(kSavepoint)) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    const int rc = insert(db, message);
    const bool ended = rc == kDbOk ? db.ReleaseSavepoint(kSavepoint)
                                   : db.RollbackToSavepoint(kSavepoint);
    // A failed release turns the success into a failure. After a failed insert the code is already
    // an error, so the outcome of the rollback does not change it.
    if (rc == kDbOk && !ended) {
        message = dbmsg::kAreaNameEdit;
        return kDbFailed;
    }
    return rc;
}

// Hands the rows over one at a time in work, ordered by name; each row overwrites the last, so the
// callback must copy what it wants to keep. A read error can still follow rows that were already
// delivered.
int ReadAreaNames(TKavAreaNameRow& work, const std::function<bool()>& callback, QString& message)
{
    const DbBody read = [&](SqliteDb& db, QString& msg) {
        SqlStatementRef query =
            db.Query(QStringLiteral("SELECT areaname_auto,areaname,subcode FROM areaname_tbl ORDER BY areaname;"));
        if (!query) {
            msg = dbmsg::kAreaNameRead;
            return kDbFailed;
        }
        bool any = false;
        for (;;) {
            const SqliteStatement::Step step = query->Next();
            if (step == SqliteStatement::Step::Error) {
                msg = dbmsg::kAreaNameRead;
                return kDbFailed;
            }
            if (step == SqliteStatement::Step::Done) {
                break;
            }
            any = true;
            // Cleared for each row, so that nothing of the previous one remains in a field that is
            // left empty.
            work = TKavAreaNameRow{};
            work.areaname_auto = int32_t(query->Int(0));
            // A name that does not fit its field is left empty rather than cut mid-character.
            (void)StrToAnsiBuf(kCodePageAnsi, work.areaname, query->Text(1));
            (void)StrToAnsiBuf(kCodePageAnsi, work.subcode, query->Text(2));
            // The callback ends the listing early by returning false, which counts as success.
            if (!callback()) {
                return kDbOk;
            }
        }
        // An empty table is told apart from a finished listing, so the caller gets kDbNoData
        // without a single callback.
        if (!any) {
            msg = dbmsg::kAreaNameEdit;
            return kDbNoData;
        }
        return kDbOk;
    };
    return RunReadingInBatch(message, read);
}

}  // namespace kav

#include "core/db/kav_db_connection.h"

#include "core/db/kav_db_counters.h"
#include "core/db/kav_staged_files.h"

#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"

#include <algorithm>
#include <iterator>
#include <ranges>
#include <vector>

namespace kav {

SqliteDb gBatchDB;

namespace {

// Set while a new file is built under a temporary name.
QString g_pathOverride;
bool g_overridden = false;
const char* const kItemSavepoint = "kav_item";
bool g_itemOpen = false;
// The batch transaction went as a whole (rolled back by the library on a full
// disk, an I/O error or lack of memory, or by a line that could not be taken
// back alone): every line kept so far went with it, and the batch takes no
// more lines.
bool g_lost = false;
BatchItemKind g_itemKind = BatchItemKind::Savepoint;
// Undo actions of the open line and of the lines the batch kept, in order.
std::vector<std::function<void()>> g_lineUndo;
std::vector<std::function<void()>> g_batchUndo;

void RunUndo(std::vector<std::function<void()>>& undo)
{
    // Taken first: an action may itself read through the batch.
    std::vector<std::function<void()>> actions;
    actions.swap(undo);
    // Reverse iterators rather than a reversed view: the clang of the fuzz
    // build cannot compile the views of this standard library.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        (*it)();
    }
}

// The line's memory follows its rollback; without a line, all of it.
void UndoLine()
{
    RunUndo(g_lineUndo);
}

void UndoBatch()
{
    RunUndo(g_lineUndo);
    RunUndo(g_batchUndo);
}

void LoseBatch()
{
    g_itemOpen = false;
    gBatchDB.WatchInserts(false);
    gBatchDB.Rollback();
    UndoBatch();
    g_lost = true;
}

// Takes back the rows an inserts-only line put in, newest first; false when
// the line changed more than that or a deletion failed.
bool DeleteLineInserts()
{
    gBatchDB.WatchInserts(false);  // the deletions are not to be noted
    const std::vector<SqliteDb::InsertedRow>& inserted = gBatchDB.Inserted();
    // A transaction that the library rolled back on its own took the line with it, and the rest too.
    if (!gBatchDB.InTransaction() || gBatchDB.ChangedOtherThanInserts()) {
        return false;
    }
    for (auto row = inserted.rbegin(); row != inserted.rend(); ++row) {
        // The table's name comes from SQLite's own schema, not from input.
        const QString table = QString::fromStdString(row->table).replace(u'"', QStringLiteral("\"\""));
        if (!gBatchDB.Exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid=:rowid;").arg(table),
                           SqlParams().Int(":rowid", row->rowid))) {
            return false;
        }
    }
    return true;
}

// Ends the open line without keeping it: back to its savepoint, or its
// inserts deleted; when that cannot be done, the whole batch transaction
// goes. False when even that failed.
bool DropLine()
{
    g_itemOpen = false;
    const bool dropped = g_itemKind == BatchItemKind::Savepoint ? gBatchDB.RollbackToSavepoint(kItemSavepoint)
                                                                 : DeleteLineInserts();
    gBatchDB.WatchInserts(false);
    if (dropped) {
        UndoLine();
        return true;
    }
    LoseBatch();
    return false;
}

}  // namespace

QString CurrentDbPath()
{
    return g_overridden ? g_pathOverride : gDBPath;
}

ScopedDbPath::ScopedDbPath(const QString& path) : m_previous(g_pathOverride), m_wasOverridden(g_overridden)
{
    g_pathOverride = path;
    g_overridden = true;
}

ScopedDbPath::~ScopedDbPath()
{
    g_pathOverride = m_previous;
    g_overridden = m_wasOverridden;
}

bool SetReadingPragmas(SqliteDb& db)
{
    return db.Exec(QStringLiteral("PRAGMA cache_size = 65535;")) && db.Exec(QStringLiteral("PRAGMA synchronous = ON;"));
}

int RoutineConnection::Open(Kind kind, QString& message)
{
    if (!m_db.Open(CurrentDbPath()) || (kind == Kind::Reading && !SetReadingPragmas(m_db))) {
        m_db.Close();
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    return kDbOk;
}

int RoutineConnection::Release(QString& message)
{
    if (!m_db.Close()) {
        message = dbmsg::kRelease;
        return kDbFailed;
    }
    return kDbOk;
}

namespace {

enum class RunKind { Reading, Plain, Writing };

int Run(QString& message, RunKind kind, const QString& failMessage, const DbBody& body)
{
    RoutineConnection connection;
    int result = connection.Open(
        kind == RunKind::Reading ? RoutineConnection::Kind::Reading : RoutineConnection::Kind::Writing, message);
    if (result != kDbOk) {
        return result;
    }
    SqliteDb& db = connection.Db();
    const bool writing = kind == RunKind::Writing;
    if (writing && !db.Begin()) {
        message = failMessage;
        return kDbFailed;
    }
    result = body(db, message);
    if (writing) {
        if (result == kDbOk && !db.Commit()) {
            message = failMessage;
            result = kDbFailed;
        }
        if (result != kDbOk) {
            db.Rollback();
        }
    }
    QString releaseMessage;
    if (connection.Release(releaseMessage) != kDbOk && result == kDbOk) {
        message = releaseMessage;
        result = kDbFailed;
    }
    return result;
}

}  // namespace

int RunReading(QString& message, const DbBody& body)
{
    return Run(message, RunKind::Reading, QString(), body);
}

int RunPlain(QString& message, const DbBody& body)
{
    return Run(message, RunKind::Plain, QString(), body);
}

int RunWriting(QString& message, const QString& failMessage, const DbBody& body)
{
    return Run(message, RunKind::Writing, failMessage, body);
}

int RunReadingInBatch(QString& message, const DbBody& body)
{
    return gBatchMode ? body(gBatchDB, message) : RunReading(message, body);
}

// ------------------------------------------------------------------- batch

int BeginDBBatch(QString& message)
{
    if (gBatchMode) {
        return kDbOk;  // one batch at a time: the running one goes on
    }
    if (!gBatchDB.Open(CurrentDbPath())) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    // A batch that cannot be set up holds nothing open.
    const bool set = SetReadingPragmas(gBatchDB) && gBatchDB.Exec(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    if (!set) {
        message = dbmsg::kBatchUpdate;
    }
    if (!set || BeginCountingTransaction(gBatchDB, message) != kDbOk) {
        gBatchDB.Close();
        return kDbFailed;
    }
    g_itemOpen = false;
    g_lost = false;
    g_lineUndo.clear();
    g_batchUndo.clear();
    gBatchMode = true;
    return kDbOk;
}

int EndDBBatch(QString& message)
{
    int result = kDbOk;
    // A batch whose transaction is gone has nothing left to commit: what its
    // lines wrote is lost, and that is no success.
    if (g_lost || !gBatchDB.InTransaction() || !gBatchDB.Commit()) {
        gBatchDB.Rollback();
        message = dbmsg::kBatchUpdate;
        result = kDbFailed;
    }
    g_itemOpen = false;
    if (result == kDbOk) {
        g_lineUndo.clear();
        g_batchUndo.clear();
    } else {
        UndoBatch();
    }
    staged::Settle(result == kDbOk);
    gBatchMode = false;
    if (!gBatchDB.Close() && result == kDbOk) {
        message = dbmsg::kRelease;
        result = kDbFailed;
    }
    return result;
}

bool InBatchMode()
{
    return gBatchMode;
}

SqliteDb& BatchDb()
{
    return gBatchDB;
}

int BeginBatchItem(QString& message, BatchItemKind kind)
{
    if (!gBatchMode) {
        message = dbmsg::kBatchUpdate;
        return kDbFailed;
    }
    if (g_itemOpen) {
        return kDbOk;
    }
    // A failed write took the whole batch transaction with it, and the lines
    // kept before it: a new transaction would store only the lines after
    // them, so the run stops here and its end reports the loss.
    if (g_lost || !gBatchDB.InTransaction()) {
        if (!g_lost) {
            LoseBatch();
        }
        message = dbmsg::kBatchUpdate;
        return kDbFailed;
    }
    if (kind == BatchItemKind::Savepoint && !gBatchDB.Savepoint(kItemSavepoint)) {
        message = dbmsg::kBatchUpdate;
        return kDbFailed;
    }
    gBatchDB.WatchInserts(kind == BatchItemKind::InsertsOnly);
    g_itemKind = kind;
    g_itemOpen = true;
    staged::AttachLoose();
    return kDbOk;
}

int EndBatchItem(bool keep, QString& message)
{
    if (!g_itemOpen) {
        return kDbOk;
    }
    bool ok = true;
    if (keep) {
        g_itemOpen = false;
        gBatchDB.WatchInserts(false);
        ok = (g_itemKind != BatchItemKind::Savepoint || gBatchDB.ReleaseSavepoint(kItemSavepoint)) &&
             gBatchDB.InTransaction();
        if (ok) {
            std::ranges::move(g_lineUndo, std::back_inserter(g_batchUndo));
            g_lineUndo.clear();
        } else {
            // Kept into a transaction that is no more.
            LoseBatch();
        }
    } else {
        ok = DropLine();
    }
    if (!ok) {
        message = dbmsg::kBatchUpdate;
        return kDbFailed;
    }
    return kDbOk;
}

bool InBatchItem()
{
    return g_itemOpen;
}

bool BatchLost()
{
    return gBatchMode && (g_lost || !gBatchDB.InTransaction());
}

void RollbackBatchWrite()
{
    if (g_itemOpen) {
        (void)DropLine();
        return;
    }
    LoseBatch();
}

void AtBatchRollback(std::function<void()> undo)
{
    if (!gBatchMode || !gBatchDB.InTransaction()) {
        return;
    }
    (g_itemOpen ? g_lineUndo : g_batchUndo).push_back(std::move(undo));
}

QString NotStoredMessage(const QString& reason, int lostLines, int firstUnreadLine)
{
    QString text = reason;
    if (lostLines > 0) {
        text += QStringLiteral("\r\n\r\n%1件のデータはデータベースに登録されていません。").arg(lostLines);
    }
    if (firstUnreadLine > 0) {
        text += QStringLiteral("\r\n\r\n%1行目以降は処理されていません。").arg(firstUnreadLine);
    }
    return text;
}

// ------------------------------------------------------------- maintenance

int OptimizeDB(QString& message)
{
    return OptimizeDB(message, 0);
}

int OptimizeDB(QString& message, int cacheKiB)
{
    return RunReading(message, [cacheKiB](SqliteDb& db, QString& msg) {
        int64_t freePages = 0;
        if ((cacheKiB > 0 && !db.Exec(QStringLiteral("PRAGMA cache_size = -%1;").arg(cacheKiB))) ||
            !db.Exec(QStringLiteral("REINDEX;")) || !db.QueryInt(QStringLiteral("PRAGMA freelist_count;"), freePages) ||
            (freePages > 0 && !(db.Exec(QStringLiteral("VACUUM;")) && db.Exec(QStringLiteral("ANALYZE;"))))) {
            msg = dbmsg::kOptimize;
            return kDbFailed;
        }
        return kDbOk;
    });
}

}  // namespace kav

#pragma once
// How the database routines use connections: each routine outside batch mode
// opens its own connection on the database path and releases it before it
// returns; batch mode keeps one connection and one transaction across a bulk
// run, with a savepoint per user or line. Every failure becomes a result code
// and the routine's message.

#include "core/result/kav_message.h"
#include "core/db/kav_sqlite.h"

#include <QString>
#include <functional>

namespace kav {

// The connection held across a bulk operation in batch mode (gBatchMode,
// gAutoNumbers and gExtFileBuffers are in kav_global.h).
extern SqliteDb gBatchDB;

// Result codes (kDbOk ... kDbSubcodeInUse) are those of kav_message.h.

// Messages of the routines (result 9 unless said).
namespace dbmsg {
inline const QString kAccess = QStringLiteral("データベースへのアクセスが失敗しました。");
inline const QString kForeignSchema =
    QStringLiteral("データベースに本システムが作成しないビュー、トリガーまたは通常でないテーブルがあります。");
inline const QString kNotOurs = QStringLiteral("指定されたファイルは本システムのデータベースではありません。");
inline const QString kRelease = QStringLiteral("データベースの解放処理が失敗しました。");
inline const QString kCreateTables = QStringLiteral("データベースのテーブル作成に失敗しました。");
inline const QString kIndexCheck = QStringLiteral("インデックスの確認が失敗しました。");
inline const QString kIndexCreate = QStringLiteral("インデックスの作成が失敗しました。");
inline const QString kBatchUpdate = QStringLiteral("データベースの更新が失敗しました。");
inline const QString kOptimize = QStringLiteral("データベースの最適化が失敗しました。");
inline const QString kQdvRead = QStringLiteral("QDV情報の取得に失敗しました。");
inline const QString kQdvWrite = QStringLiteral("QDVテーブルの更新に失敗しました。");
inline const QString kVersionRead = QStringLiteral("バージョン情報の取得に失敗しました。");
inline const QString kVersionWrite = QStringLiteral("バージョンテーブルの更新に失敗しました。");
inline const QString kCounterRead = QStringLiteral("エリア情報の取得に失敗しました。");
inline const QString kCounterWrite = QStringLiteral("エリア情報の更新に失敗しました。");
inline const QString kSettingsRead = QStringLiteral("初期設定の取得に失敗しました。");
inline const QString kSettingsWrite = QStringLiteral("初期設定の更新に失敗しました。");
inline const QString kAreaNameEdit = QStringLiteral("エリア名称の編集に失敗しました。");
inline const QString kAreaNameExists = QStringLiteral("エリア名称「%1」は既に登録されています。");
inline const QString kSubcodeInUse = QStringLiteral("サブコード「%1」は他のエリアで既に使用されています。");
inline const QString kAreaNameRead = QStringLiteral("エリア名称の取得に失敗しました。");
}  // namespace dbmsg

// The file every routine opens: the open database's path (gDBPath), or the
// file named by the innermost ScopedDbPath (a new database is built under a
// temporary name).
QString CurrentDbPath();

class ScopedDbPath {
public:
    explicit ScopedDbPath(const QString& path);
    ~ScopedDbPath();
    ScopedDbPath(const ScopedDbPath&) = delete;
    ScopedDbPath& operator=(const ScopedDbPath&) = delete;

private:
    QString m_previous;
    bool m_wasOverridden;
};

// A connection of one routine. Released (an open transaction rolled back) when
// it goes out of scope; Release() reports a failure to release.
class RoutineConnection {
public:
    enum class Kind { Reading, Writing };
    RoutineConnection() = default;
    ~RoutineConnection() { m_db.Close(); }
    RoutineConnection(const RoutineConnection&) = delete;
    RoutineConnection& operator=(const RoutineConnection&) = delete;

    // Opens the current database: 0, or 9 with the access message. A reading
    // connection gets the page cache and synchronous settings first.
    [[nodiscard]] int Open(Kind kind, QString& message);
    // 0, or 9 with the release message.
    [[nodiscard]] int Release(QString& message);
    SqliteDb& Db() { return m_db; }

private:
    SqliteDb m_db;
};

// Settings of a connection that reads: a large page cache, synchronous ON.
[[nodiscard]] bool SetReadingPragmas(SqliteDb& db);

// Runs body on a connection of its own: a reading one, or a writing one
// inside one transaction (committed when body returns 0, rolled back
// otherwise). Body returns a result code and sets the message of a failure;
// a failing commit gives 9 with failMessage. Opening and releasing follow the
// connection rules.
using DbBody = std::function<int(SqliteDb& db, QString& message)>;
[[nodiscard]] int RunReading(QString& message, const DbBody& body);
// A connection of its own without reading settings and without a transaction
// (body handles its own).
[[nodiscard]] int RunPlain(QString& message, const DbBody& body);
[[nodiscard]] int RunWriting(QString& message, const QString& failMessage, const DbBody& body);
// Reads on the batch connection while a batch runs, else as RunReading. Inside
// the batch's write transaction nobody else can write until it ends, so what
// the batch decides from the read still holds when it commits.
[[nodiscard]] int RunReadingInBatch(QString& message, const DbBody& body);

// Batch mode. The whole batch is one transaction: EndDBBatch commits it, and
// gives 9 (nothing of the batch stored) when the commit fails or the
// transaction is already gone.
[[nodiscard]] int BeginDBBatch(QString& message);
[[nodiscard]] int EndDBBatch(QString& message);
bool InBatchMode();
// The batch connection; only valid while batch mode is on.
SqliteDb& BatchDb();

// One user or line of a bulk run: a savepoint inside the batch transaction.
// A line that fails rolls back to it, so only that line is lost. When the
// library rolled the whole transaction back (a full disk, an I/O error, lack
// of memory), the lines kept before went with it: the batch is lost, the next
// BeginBatchItem gives 9 (the run stops) and so does EndDBBatch.
//
// A line that only inserts rows can be held without the savepoint (which
// copies every page the line touches): its inserted rows are noted as they
// go in and deleted again when it fails. Should it have changed anything
// else, or a deletion fail, the whole batch transaction is rolled back and
// ending the line gives 9.
enum class BatchItemKind { Savepoint, InsertsOnly };
[[nodiscard]] int BeginBatchItem(QString& message, BatchItemKind kind = BatchItemKind::Savepoint);
[[nodiscard]] int EndBatchItem(bool keep, QString& message);
bool InBatchItem();
// The batch transaction went as a whole: nothing the batch kept will be stored.
bool BatchLost();

// What a bulk run says when it did not store all it took in: reason (the
// database's message), then how many lines it had taken in that are not
// stored (none: not said) and, when it stopped before the end of its input,
// the number of the first line it did not read (0: it read them all).
[[nodiscard]] QString NotStoredMessage(const QString& reason, int lostLines, int firstUnreadLine);

// What a writer of the batch does when one of its statements failed: roll
// back the current line when one is open (the batch goes on), otherwise the
// whole batch transaction.
void RollbackBatchWrite();

// Memory that follows the batch: undo puts back in memory what the open line
// (without a line: the batch transaction) wrote, and runs when that part is
// rolled back; a line that is kept hands its undo on to the batch, and the
// batch's commit drops them all. Outside batch mode nothing is kept.
void AtBatchRollback(std::function<void()> undo);

// Maintenance of the open database: REINDEX, and VACUUM with ANALYZE when the
// file has free pages. 0 or 9.
[[nodiscard]] int OptimizeDB(QString& message);
// The same with the page cache (which also bounds the index sorter) limited to
// cacheKiB, for a caller that must stay small over a large file.
[[nodiscard]] int OptimizeDB(QString& message, int cacheKiB);

}  // namespace kav

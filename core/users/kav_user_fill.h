#pragma once
// Filling a user row from a result row of user_tbl (its first 36 columns).

#include "core/state/kav_records.h"
#include "core/db/kav_sqlite.h"

#include <QString>

namespace kav {

void FillUserRowFromColumns(TKavUserRow& row, const SqliteStatement& stmt);

// The message of every user reader whose query fails.
inline const QString kUserReadFail = QStringLiteral("ユーザー情報の取得に失敗しました。");

// One query of the user readers: prepared with its parameters and stepped;
// a failure to prepare or to step sets the routine's message.
class UserQuery {
public:
    UserQuery(SqliteDb& db, const QString& sql, const SqlParams& params, const QString& failMessage, QString& message);
    // 1 for a row, 0 at the end, -1 after a failure (the message is set).
    [[nodiscard]] int Next();
    const SqliteStatement& Row() const { return *m_stmt; }

private:
    SqlStatementRef m_stmt;
    const QString& m_failMessage;
    QString& m_message;
};

// Slot column names of area 0..8: "std1", .. "ext3".
const char* SlotColumnPrefix(int area);

}  // namespace kav

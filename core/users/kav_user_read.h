#pragma once
// Reading one user with its areas. The current issue state
// (gUserIssueStatus, set by the caller) chooses which of the user's rows is
// read; 999 reads any state.

#include "core/result/kav_message.h"
#include "core/db/kav_sqlite.h"
#include "core/users/kav_user_records.h"

#include <QString>
#include <memory>

namespace kav {

// The newest row of records.user.kav_username in the current issue state,
// with its areas, deciphered: 0, 1 (QDV failure or a row of another QDV), 9
// or 11.
[[nodiscard]] int ReadUserData(TKavUserRecords& records, TKavResult& result, QString& message);

// The areas whose id in the user row is not 0: the first non-zero result of
// the area readers. In the states 30 and 90 an area without a pending row is
// read from its issued row.
[[nodiscard]] int ReadAreaRecords(SqliteDb& db, TKavUserRecords& records, QString& message);

// ReadAreaRecords for one user after another over one connection, as a list
// of users reads them: each table's select is prepared once and its columns
// found once. Lives no longer than the connection.
class AreaRecordReader {
public:
    explicit AreaRecordReader(SqliteDb& db);
    ~AreaRecordReader();
    AreaRecordReader(const AreaRecordReader&) = delete;
    AreaRecordReader& operator=(const AreaRecordReader&) = delete;
    [[nodiscard]] int Read(TKavUserRecords& records, QString& message);

private:
    struct Selects;
    SqliteDb& m_db;
    std::unique_ptr<Selects> m_selects;
};

}  // namespace kav

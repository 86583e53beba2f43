#include "core/users/kav_user_fill.h"

#include "core/users/kav_user_records.h"

namespace kav {

UserQuery::UserQuery(SqliteDb& db, const QString& sql, const SqlParams& params, const QString& failMessage,
                     QString& message)
    : m_stmt(db.Query(sql, params)), m_failMessage(failMessage), m_message(message)
{
}

int UserQuery::Next()
{
    if (m_stmt) {
        switch (m_stmt->Next()) {
            case SqliteStatement::Step::Row:
                return 1;
            case SqliteStatement::Step::Done:
                return 0;
            case SqliteStatement::Step::Error:
                break;
        }
    }
    m_message = m_failMessage;
    return -1;
}

const char* SlotColumnPrefix(int area)
{
    static const char* const kPrefixes[kAreaCount] = {"std1",  "std2", "std3", "std4", "logon",
                                                      "uarea", "ext1", "ext2", "ext3"};
    return kPrefixes[area];
}

void FillUserRowFromColumns(TKavUserRow& row, const SqliteStatement& stmt)
{
    // Columns of user_tbl in their table order.
    enum {
        kIssueStatus = 0,
        kUserAuto,
        kUserName,
        kSerialNo,
        kDataStatus,
        kKeyStatus,
        kDataDate,
        kKeyDate,
        kUserData,
        kFirstSlot,
    };
    row = TKavUserRow{};
    row.issue_status = int16_t(stmt.Int(kIssueStatus));
    row.user_auto = int32_t(stmt.Int(kUserAuto));
    SetAnsiField(row.kav_username, stmt.Text(kUserName));
    SetAnsiField(row.serialno, stmt.Text(kSerialNo));
    row.data_status = int16_t(stmt.Int(kDataStatus));
    row.key_status = int16_t(stmt.Int(kKeyStatus));
    row.data_date = SystemTimeFromText(stmt.Text(kDataDate));
    row.key_date = SystemTimeFromText(stmt.Text(kKeyDate));
    CopyBlockFrom(row.user_data, stmt.Bytes(kUserData));
    for (int area = 0; area < kAreaCount; ++area) {
        const int column = kFirstSlot + area * 3;
        row.areas[area].auto_ = int32_t(stmt.Int(column));
        row.areas[area].update = uint16_t(stmt.Int(column + 1));
        row.areas[area].status = uint16_t(stmt.Int(column + 2));
    }
}

}  // namespace kav

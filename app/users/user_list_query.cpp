/*
 * Runs the main list's query and passes on each database row in the list's own form.
 * QueryMainUserList fills the query row from the filter, and QueryUserList then calls back for
 * each record, which ListRow converts before the caller's function sees it. The caller's false
 * travels back through the same callback.
 */
#include "app/users/user_list_query.h"

#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_row_date.h"
#include "core/users/kav_user_query.h"


namespace kav {
namespace {

QDateTime RowDate(const TKavSystemTime& t)
{
    const QDate date(t.wYear, t.wMonth, t.wDay);
    const QTime time(t.wHour, t.wMinute, t.wSecond);
    // A stored date such as February 30 becomes an invalid QDateTime, which RowReplaces treats as
    // undated.
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return LocalDateTime(date, time);
}

UserListQueryRow ListRow(const TKavUserRecords& rows)
{
    UserListQueryRow row;
    const TKavUserRow& user = rows.user;
    row.userName = AnsiField(user.kav_username);
    row.dataDate = RowDate(user.data_date);
    row.keyStatus = user.key_status;
    row.issueStatus = static_cast<uint16_t>(user.issue_status);
    row.serialNo = AnsiField(user.serialno);
    for (int i = 0; i < kAreaCount; ++i) {
        row.areaIds[static_cast<size_t>(i)] = user.areas[i].auto_;
        row.areaStates[static_cast<size_t>(i)] = user.areas[i].status;
    }
    for (int i = 0; i < kStdAreaCount; ++i) {
        row.expiry[static_cast<size_t>(i)] = AnsiField(rows.std[i].invalid_date);
    }
    // The logon area's expiry takes the fifth place, after the standard areas; NearestExpiryText
    // weighs all five alike.
    row.expiry[4] = AnsiField(rows.logon.invalid_date);
    row.logonUserName = AnsiField(rows.logon.username);
    return row;
}

}  // namespace

int QueryMainUserList(const UserListFilter& filter, const std::function<bool(const UserListQueryRow&)>& row,
                      QString& message)
{
    TKavUserRow query;
    // A search text outside code page 932 matches no user rather than all of them.
    if (!StrToAnsiBuf(kCodePageAnsi, query.kav_username, filter.userName) ||
        !StrToAnsiBuf(kCodePageAnsi, query.serialno, filter.serialNo)) {
        // Returned before anything is queried, with message left as it was.
        return kDbNoData;
    }
    query.key_status = kListMain;
    gUserIssueStatus = issue_state::kAny;
    TKavResult result;
    // The list reads every user's rows once: its pages need not stay cached.
    const ScopedSqliteMemoryLimit memory;
    const int rc = QueryUserList(
        query, [&row](const TKavUserRecords& rows) { return row(ListRow(rows)); }, result, message,
        UserBlockCheck::FirstRow);
    // A QDV failure takes its message from result, other failures from the code. No data is not a
    // failure and gets no text. The separate string is needed because message is itself an
    // argument of the call.
    if (rc == kDbQdvFailed) {
        GetErrorMessage(result, message);
    } else if (rc != kDbOk && rc != kDbNoData) {
        QString text;
        GetDBResultText(rc, QString(), message, text);
        message = text;
    }
    return rc;
}

}  // namespace kav

#pragma once
// Lists of users for the main window, the continuous issue, the bulk
// deletion, the remote status check, the CSV export and the logon-side files.
// Each row goes to a callback; a callback that returns false ends the query
// after that row with the result so far (0).

#include "core/result/kav_message.h"
#include "core/users/kav_user_records.h"

#include <QString>
#include <functional>

namespace kav {

// Kinds of the user list, chosen by the filter row's key_status.
inline constexpr int kListAllUsers = 100;     // CSV export of all users
inline constexpr int kListIssuedUsers = 102;  // CSV export of issued users
inline constexpr int kListUserBlocks = 900;   // bulk deletion, remote status check
inline constexpr int kListNotIssued = 990;    // continuous issue
inline constexpr int kListMain = 991;         // main user list: latest row per user, joined dates

// Which area rows are filled depends on the kind: none for 900 and 990; the
// expiry dates of std1..std4 and the logon user name and expiry for 991; the
// areas with an id for the other kinds.
using UserRowCallback = std::function<bool(const TKavUserRecords& rows)>;
using LogonRowCallback = std::function<bool(const TKavUserRow& user, const TKavLogonRow& logon)>;

// Which user blocks of kinds 900, 990 and 991 are deciphered (and checked
// against the database's QDV). A list that shows nothing of the block checks
// the first row only: a database of another QDV still ends it at once, and
// the rows after hold their blocks as stored.
enum class UserBlockCheck { EveryRow, FirstRow };

// Filters: the filter's user_auto (> 0), user name and serial number ("*" and
// "?" are wildcards). Returns 0, 1, 2, 9 or 11 (no row at all).
[[nodiscard]] int QueryUserList(const TKavUserRow& filter, const UserRowCallback& callback, TKavResult& result,
                                QString& message, UserBlockCheck check = UserBlockCheck::EveryRow);

// The main list's query (kind 991) without a filter, as it is prepared: what
// the list benchmark runs bare for comparison.
[[nodiscard]] QString MainUserListQueryText();

// Users with their logon area, filtered by user name and by the logon row's
// user name, full name, comment, alias, domain and group name. 0, 1, 2, 9 or 11.
[[nodiscard]] int QueryUserLogonList(const TKavUserRow& filterUser, const TKavLogonRow& filterLogon,
                                     const LogonRowCallback& callback, TKavResult& result, QString& message);

}  // namespace kav

#pragma once
// The users with a logon area that the logon-side dialogs list (registration
// files and emergency codes): the row item, its columns and the search that
// fills the list from the database.

#include "core/state/kav_records.h"
#include "bulk/kav_row_list.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace kav {

struct TLogonDataItem {
    bool FChecked = true;
    QString FKavUserName;
    QString FUserName;  // Windows account
    QString FAlias;
    QString FDomain;
    QString FGroup;   // group text up to its first ";"
    QString FExFunc;  // group text after its first ";"
    QString FExtCode;
    QString FFullName;
    QString FComment;
    QString FSerialNo;
    QString FDateTime;  // key date in the locale's short date and long time, empty when not a date
    int16_t FIssueStatus = 0;
    bool FWinPassAuto = false;
    QString FWinPass;

    // The eleven columns: the string fields in order, FKavUserName first.
    [[nodiscard]] QString ColumnText(int column) const;
};

using TLogonDataList = TRowList<TLogonDataItem>;

// "Kavユーザー名", "ユーザー名", ... "更新日時".
[[nodiscard]] const QStringList& LogonListCaptions();

[[nodiscard]] QDateTime DateTimeOf(const TKavSystemTime& time);

// An item from a user row and its logon row read in that issue state.
[[nodiscard]] TLogonDataItem MakeLogonDataItem(const TKavUserRow& user, const TKavLogonRow& logon, int issueStatus);

// The search fields; a field whose trimmed text is empty does not filter.
struct LogonSearchFilter {
    QString kavUser, logonUser, fullName, comment, alias, domain, group;
};

// Which dialog lists: the two differ on a second row of a listed user whose
// data date is not a date (the registration list appends it, the emergency
// list leaves it out).
enum class LogonListKind { RegistrationFiles, EmergencyCodes };

// Fills the list (which the caller cleared) from the issued rows, then, when
// those gave no error, from the rows waiting for a remote update. Leaves out
// issued rows whose key status is 2; a row of a user already listed replaces
// that item unless it is older (its check mark stays). progress gets the
// number of new items after each. Returns the database result code (0, or 11
// when nothing was found); the message of any other result.
[[nodiscard]] int SearchLogonUsers(const LogonSearchFilter& filter, LogonListKind kind, TLogonDataList& list,
                                   const std::function<void(int)>& progress, QString& message);

}  // namespace kav

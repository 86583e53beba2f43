/*
 * Searches the database for users with a logon account and turns each pair of user row and logon
 * row into one list item of display texts. SearchLogonUsers puts the typed fields into two filter
 * rows and runs the same query twice, first for issued rows and then for pending ones. Its fetch
 * callback builds an item from each pair and decides whether that item is appended, replaces a
 * listed one or is dropped. The issue state travels in the global gUserIssueStatus, which the
 * callback reads too.
 */
#include "remote/logon_data_item.h"

#include "core/state/kav_clock.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_query.h"
#include "core/users/kav_user_records.h"

#include <QHash>

namespace kav {
namespace {

// The filter rows of the search: the untrimmed text of every field whose
// trimmed text is not empty.
void FillFilter(const LogonSearchFilter& filter, TKavUserRow& user, TKavLogonRow& logon)
{
    // A blank text leaves the filter field at its initial value. The test trims but the stored
    // text does not, so " abc" filters with its leading blank.
    const auto put = [](auto& field, const QString& text) {
        if (!text.trimmed().isEmpty()) {
            SetAnsiField(field, text);
        }
    };
    put(user.kav_username, filter.kavUser);
    put(logon.username, filter.logonUser);
    put(logon.fullname, filter.fullName);
    put(logon.comment, filter.comment);
    put(logon.alias, filter.alias);
    put(logon.domain, filter.domain);
    put(logon.group, filter.group);
}

}  // namespace

// The case numbers are positions in LogonListCaptions, so a column added or moved here must change
// there as well. A number outside 0 to 10 gives an empty string.
QString TLogonDataItem::ColumnText(int column) const
{
    switch (column) {
        case 0: return FKavUserName;
        case 1: return FUserName;
        case 2: return FAlias;
        case 3: return FDomain;
        case 4: return FGroup;
        case 5: return FExFunc;
        case 6: return FExtCode;
        case 7: return FFullName;
        case 8: return FComment;
        case 9: return FSerialNo;
        case 10: return FDateTime;
        default: return QString();
    }
}

const QStringList& LogonListCaptions()
{
    static const QStringList captions{
        QStringLiteral("Kavユーザー名"), QStringLiteral("ユーザー名"), QStringLiteral("別名"),
        QStringLiteral("ドメイン"),      QStringLiteral("グループ"),   QStringLiteral("拡張機能"),
        QStringLiteral("PW拡張コード"),  QStringLiteral("フルネーム"), QStringLiteral("コメント"),
        QStringLiteral("シリアル番号"),  QStringLiteral("更新日時")};
    return captions;
}

// Milliseconds are dropped. A time that was never filled in has month 0, which QDate refuses, so
// it gives an invalid QDateTime that callers test with isValid().
QDateTime DateTimeOf(const TKavSystemTime& time)
{
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond);
    if (!date.isValid() || !clock.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, clock);
}

TLogonDataItem MakeLogonDataItem(const TKavUserRow& user, const TKavLogonRow& logon, int issueStatus)
{
    TLogonDataItem item;
    item.FKavUserName = AnsiField(user.kav_username);
    item.FUserName = AnsiField(logon.username);
    item.FAlias = AnsiField(logon.alias);
    item.FDomain = AnsiField(logon.domain);
    const QString group = AnsiField(logon.group);
    // Only the first semicolon splits: "staff;A;B" gives the group "staff" and the extended
    // function "A;B". Without one the whole text is the group.
    const qsizetype semicolon = group.indexOf(u';');
    item.FGroup = semicolon < 0 ? group : group.left(semicolon);
    item.FExFunc = semicolon < 0 ? QString() : group.mid(semicolon + 1);
    item.FExtCode = AnsiField(logon.extcode);
    item.FFullName = AnsiField(logon.fullname);
    item.FComment = AnsiField(logon.comment);
    item.FSerialNo = AnsiField(user.serialno);
    item.FDateTime = SystemDateTimeText(DateTimeOf(user.key_date));
    item.FIssueStatus = int16_t(issueStatus);
    item.FWinPassAuto = logon.logon_data.windowsPasswordAuto == 1;
    item.FWinPass = AnsiField(logon.logon_data.windowsPassword);
    return item;
}

int SearchLogonUsers(const LogonSearchFilter& filter, LogonListKind kind, TLogonDataList& list,
                     const std::function<void(int)>& progress, QString& message)
{
    TKavUserRow filterUser;
    TKavLogonRow filterLogon;
    FillFilter(filter, filterUser, filterLogon);
    QHash<QString, TLogonDataItem*> byName;
    int added = 0;
    const auto fetch = [&](const TKavUserRow& user, const TKavLogonRow& logon) {
        if (gUserIssueStatus == issue_state::kIssued && user.key_status == key_state::kPending) {
            return true;
        }
        TLogonDataItem item = MakeLogonDataItem(user, logon, gUserIssueStatus);
        const auto found = byName.constFind(item.FKavUserName);
        const QDateTime dataDate = DateTimeOf(user.data_date);
        // A listed user is replaced only when the new row has a valid data date that is not before
        // the listed text's date; equal dates replace. The item is overwritten in place, so its
        // list position stays and progress is not called.
        if (found != byName.constEnd() && dataDate.isValid()) {
            TLogonDataItem& listed = **found;
            if (dataDate < SystemDateTimeFromText(listed.FDateTime)) {
                return true;
            }
            item.FChecked = listed.FChecked;
            listed = item;
            return true;
        }
        if (found != byName.constEnd() && kind == LogonListKind::EmergencyCodes) {
            return true;
        }
        // The map holds pointers into the list, so items must stay at their address while more are
        // added. When a registration list appends a second row of a user, the map then points to
        // that newer one.
        byName.insert(item.FKavUserName, &list.Get(list.Add(item)));
        if (progress) {
            progress(++added);
        }
        return true;
    };
    // There must be no return between here and the restore below, or later database calls would
    // run in the state of this search.
    const uint16_t savedState = gUserIssueStatus;
    TKavResult result;
    QString dbMessage;
    gUserIssueStatus = issue_state::kIssued;
    int rc = QueryUserLogonList(filterUser, filterLogon, fetch, result, dbMessage);
    if (rc == 0 || rc == 11) {
        gUserIssueStatus = issue_state::kPending;
        const int pending = QueryUserLogonList(filterUser, filterLogon, fetch, result, dbMessage);
        // No data in one of the two passes is no error: 0 then 11 gives 0, and 11 then 0 gives 0.
        // Only 11 twice stays 11, and any other code of the second pass is returned as it is.
        rc = pending == 11 && rc == 0 ? 0 : pending;
    }
    gUserIssueStatus = savedState;
    if (rc != 0 && rc != 11) {
        GetDBResultText(rc, Hex4(result.Code), dbMessage, message);
    }
    if (rc == 11 && list.Count() > 0) {
        rc = 0;
    }
    return rc;
}

}  // namespace kav

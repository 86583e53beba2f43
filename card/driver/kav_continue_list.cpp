#include "card/driver/kav_continue_list.h"

#include "core/state/kav_clock.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_query.h"

#include <QDateTime>
#include <algorithm>

namespace kav {
namespace {

QString RowDateText(const TKavSystemTime& t)
{
    const QDateTime when(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
    return SystemDateTimeText(when);
}

}  // namespace

QString TContinueDataItem::Column(int column) const
{
    if (column == 0) {
        return FKavUserName;
    }
    if (column <= 9) {
        return FAreas[std::size_t(column - 1)];
    }
    return column == 10 ? FSerialNo : FDateTime;
}

QString AreaMark(int areaId)
{
    return areaId != 0 ? QStringLiteral("○") : QStringLiteral("―");
}

int AreaIssueMode(int areaId)
{
    return areaId != 0 ? cmd::kContinuousIssue : kTaskNothing;
}

bool GetContinueListData(const QString& searchText, TContinueDataList& list, QString& message,
                         const std::function<void(int)>& progress)
{
    list.clear();
    gUserIssueStatus = issue_state::kNone;
    TKavUserRow filter;
    filter.key_status = kListNotIssued;
    const QString search = searchText.trimmed();
    if (!search.isEmpty() && !StrToAnsiBuf(kCodePageAnsi, filter.kav_username, search)) {
        message = QStringLiteral("連続発行の対象となるデータがありません。");
        return false;
    }
    TKavResult result;
    QString dbMessage;
    const int rc = QueryUserList(
        filter,
        [&](const TKavUserRecords& rows) {
            const TKavUserRow& user = rows.user;
            if (user.key_status != key_state::kNone) {
                return true;
            }
            bool anyArea = false;
            TContinueDataItem item;
            for (int area = 0; area < kAreaCount; ++area) {
                anyArea |= user.areas[area].auto_ != 0;
                item.FAreas[std::size_t(area)] = AreaMark(user.areas[area].auto_);
            }
            item.FSerialNo = AnsiBufToStr(kCodePageAnsi, user.serialno);
            if (!anyArea && !item.FSerialNo.isEmpty()) {
                return true;  // a spare card registered without data
            }
            item.FKavUserName = AnsiBufToStr(kCodePageAnsi, user.kav_username);
            item.FDateTime = RowDateText(user.data_date);
            list.push_back(std::move(item));
            if (progress) {
                progress(int(list.size()));
            }
            return true;
        },
        result, dbMessage);
    if (rc == kDbOk && !list.empty()) {
        return true;
    }
    if (rc == kDbOk || rc == kDbNoData) {
        message = QStringLiteral("連続発行の対象となるデータがありません。");
    } else if (rc == kDbQdvFailed) {
        GetErrorMessage(result, message);
    } else {
        GetDBResultText(rc, QString(), dbMessage, message);
    }
    return false;
}

int CompareContinueItems(const TContinueDataItem& a, const TContinueDataItem& b, const ContinueSort& sort)
{
    const int column = sort.column;
    const QString ta = a.Column(column);
    const QString tb = b.Column(column);
    if (column == 0 || (ta.isEmpty() && tb.isEmpty())) {
        const int r = CompareTextLocale(a.FKavUserName, b.FKavUserName);
        return sort.descending[std::size_t(column)] ? -r : r;
    }
    const int r = CompareTextLocale(ta, tb);
    if (r == 0) {
        const int byName = CompareTextLocale(a.FKavUserName, b.FKavUserName);
        return sort.descending[0] ? -byName : byName;
    }
    return sort.descending[std::size_t(column)] ? -r : r;
}

void SortContinueList(TContinueDataList& list, ContinueSort& sort, int column)
{
    sort.column = column;
    sort.descending[std::size_t(column)] = !sort.descending[std::size_t(column)];
    std::stable_sort(list.begin(), list.end(), [&sort](const TContinueDataItem& a, const TContinueDataItem& b) {
        return CompareContinueItems(a, b, sort) < 0;
    });
}

}  // namespace kav

#include "core/users/kav_user_records.h"

#include "core/state/kav_clock.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_row_date.h"

#include <algorithm>
#include <cstring>

namespace kav {

void LoadCurrentUserRecords(TKavUserRecords& records)
{
    records.user = gUserRow;
    std::copy(std::begin(gStdRows), std::end(gStdRows), records.std);
    records.logon = gLogonRow;
    records.uarea = gUAreaRow;
    std::copy(std::begin(gExtRows), std::end(gExtRows), records.ext);
    std::copy(std::begin(gStdAreaNameRows), std::end(gStdAreaNameRows), records.names);
}

void StoreCurrentUserRecords(const TKavUserRecords& records)
{
    gUserRow = records.user;
    std::copy(std::begin(records.std), std::end(records.std), gStdRows);
    gLogonRow = records.logon;
    gUAreaRow = records.uarea;
    std::copy(std::begin(records.ext), std::end(records.ext), gExtRows);
    std::copy(std::begin(records.names), std::end(records.names), gStdAreaNameRows);
}

void ClearCurrentUserRecords()
{
    StoreCurrentUserRecords(TKavUserRecords{});
}

int32_t AreaRowId(const TKavUserRecords& records, int area)
{
    if (area < kStdAreaCount) {
        return records.std[area].std_auto;
    }
    if (area == kAreaLogon) {
        return records.logon.logon_auto;
    }
    if (area == kAreaUArea) {
        return records.uarea.uarea_auto;
    }
    return records.ext[area - kAreaExt1].ext_auto;
}

void SetAreaRowId(TKavUserRecords& records, int area, int32_t id)
{
    if (area < kStdAreaCount) {
        records.std[area].std_auto = id;
    } else if (area == kAreaLogon) {
        records.logon.logon_auto = id;
    } else if (area == kAreaUArea) {
        records.uarea.uarea_auto = id;
    } else {
        records.ext[area - kAreaExt1].ext_auto = id;
    }
}

QString AreaLabel(int area)
{
    static const char* const kLabels[kAreaCount] = {"標準エリア1", "標準エリア2",    "標準エリア3",
                                                    "標準エリア4", "ログオンエリア", "ユーザーエリア",
                                                    "拡張1",       "拡張2",          "拡張3"};
    return area >= 0 && area < kAreaCount ? QString::fromUtf8(kLabels[area]) : QString();
}

QString AnsiFieldRefusal(std::size_t fieldSize, const QString& text, const QString& fieldName)
{
    const std::optional<QByteArray> bytes = EncodeCodePage(text, kCodePageAnsi);
    if (!bytes) {
        return QStringLiteral("%1にUnicode文字を使用することはできません。").arg(fieldName);
    }
    if (std::size_t(bytes->size()) + 1 > fieldSize) {
        return QStringLiteral("%1の桁数が上限を超えています。").arg(fieldName);
    }
    return {};
}

bool SetAnsiField(std::span<char> field, const QString& text)
{
    if (!StrToAnsiBuf(kCodePageAnsi, field, text)) {
        std::fill(field.begin(), field.end(), '\0');
        return false;
    }
    return true;
}

QString AnsiField(std::span<const char> field)
{
    return AnsiBufToStr(kCodePageAnsi, field);
}

QString WideField(std::span<const char16_t> field)
{
    const auto end = std::find(field.begin(), field.end(), u'\0');
    return QString(reinterpret_cast<const QChar*>(field.data()), end - field.begin());
}

bool SetWideField(std::span<char16_t> field, const QString& text)
{
    if (std::size_t(text.size()) + 1 > field.size()) {
        return false;
    }
    std::fill(field.begin(), field.end(), u'\0');
    std::memcpy(field.data(), text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    return true;
}

QString QdvNoText(const char (&qdvNo)[5])
{
    return QString::fromLatin1(qdvNo, qsizetype(strnlen(qdvNo, 5)));
}

void SetQdvNo(char (&qdvNo)[5], const QString& text)
{
    // The number column has integer affinity: a number stored with leading
    // zeros comes back without them.
    QString value = text;
    bool numeric = !value.isEmpty() && value.size() < 5;
    for (QChar c : value) {
        numeric = numeric && c.isDigit();
    }
    if (numeric) {
        value = value.rightJustified(5, u'0');
    }
    const QByteArray bytes = value.toLatin1().left(5);
    std::memset(qdvNo, 0, 5);
    std::memcpy(qdvNo, bytes.constData(), std::size_t(bytes.size()));
}

TKavSystemTime SystemTimeFrom(const QDateTime& local)
{
    TKavSystemTime t{};
    if (!local.isValid()) {
        return t;
    }
    const QDate d = local.date();
    const QTime tm = local.time();
    t.wYear = uint16_t(d.year());
    t.wMonth = uint16_t(d.month());
    t.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);  // Sunday is 0
    t.wDay = uint16_t(d.day());
    t.wHour = uint16_t(tm.hour());
    t.wMinute = uint16_t(tm.minute());
    t.wSecond = uint16_t(tm.second());
    t.wMilliseconds = uint16_t(tm.msec());
    return t;
}

TKavSystemTime SystemTimeNow()
{
    return SystemTimeFrom(CurrentDateTime());
}

QDateTime SystemTimeToDateTime(const TKavSystemTime& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

TKavSystemTime SystemTimeFromText(const QString& text)
{
    if (text.isEmpty()) {
        return TKavSystemTime{};
    }
    if (const std::optional<TKavSystemTime> plain = PlainLocalSystemTime(text)) {
        return *plain;
    }
    return SystemTimeFrom(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString SystemTimeText(const TKavSystemTime& t)
{
    if (t.wYear == 0) {
        return QString();
    }
    return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

int UserReadIssueValue(int issueState)
{
    switch (issueState) {
        case issue_state::kFirst:
            return issue_state::kNone;
        case issue_state::kConfirm:
            return issue_state::kPending;
        case issue_state::kAny:
            return -1;
        default:
            return issueState;
    }
}

int UserListIssueValue(int issueState)
{
    switch (issueState) {
        case issue_state::kNone:
        case issue_state::kFailed:
        case issue_state::kIssued:
        case issue_state::kPending:
            return issueState;
        case issue_state::kConfirm:
            return issue_state::kPending;
        case issue_state::kAny:
            return -1;
        default:
            return issue_state::kNone;
    }
}

int AreaReadIssueValue(int issueState)
{
    switch (issueState) {
        case issue_state::kFailed:
        case issue_state::kIssued:
            return issue_state::kIssued;
        case issue_state::kConfirm:
        case issue_state::kPending:
            return issue_state::kPending;
        case issue_state::kAny:
            return -1;
        default:
            return issue_state::kNone;
    }
}

int WriteIssueValue(int issueState)
{
    switch (issueState) {
        case issue_state::kNone:
        case issue_state::kPending:
            return issueState;
        default:
            return issue_state::kIssued;
    }
}

namespace {

// The states whose writes end as issued rows.
bool EndsIssued(int issueState)
{
    return issueState == issue_state::kIssued || issueState == issue_state::kFirst ||
           issueState == issue_state::kConfirm;
}

}  // namespace

int AreaHistoryIssueValue(int issueState)
{
    return EndsIssued(issueState) ? issue_state::kIssued : issue_state::kPending;
}

bool StateKeepsHistory(int issueState)
{
    return EndsIssued(issueState) || issueState == issue_state::kPending;
}

}  // namespace kav

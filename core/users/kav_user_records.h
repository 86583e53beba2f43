#pragma once
// One user with all of its area rows, as the readers, the list queries and the
// writers hand it around, and the small conversions these routines share:
// the area slots, fixed text fields, the row dates and the issue values.

#include "core/state/kav_records.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <span>

namespace kav {

// The user row, its nine area rows and the four area-name rows of its
// standard areas.
struct TKavUserRecords {
    TKavUserRow user;
    TKavStdRow std[kStdAreaCount];
    TKavLogonRow logon;
    TKavUAreaRow uarea;
    TKavExtRow ext[kExtAreaCount];
    TKavAreaNameRow names[kStdAreaCount];
};

// Copies between the process-wide current-user rows and a set.
void LoadCurrentUserRecords(TKavUserRecords& records);
void StoreCurrentUserRecords(const TKavUserRecords& records);
// Clears the current user's rows (user, areas, the four area names).
void ClearCurrentUserRecords();

// The area's row id inside a set, by area number 0..8.
int32_t AreaRowId(const TKavUserRecords& records, int area);
void SetAreaRowId(TKavUserRecords& records, int area, int32_t id);

// Area labels of the logs: "標準エリア1" .. "拡張3".
QString AreaLabel(int area);

// Why a text does not go into a fixed code-page-932 field of fieldSize bytes
// (its NUL included), naming the field: "<name>にUnicode文字を使用することは
// できません。" or "<name>の桁数が上限を超えています。". Empty when it fits.
[[nodiscard]] QString AnsiFieldRefusal(std::size_t fieldSize, const QString& text, const QString& fieldName);

// A fixed code-page-932 field from a text. A text that does not fit with its
// NUL or does not convert leaves the field empty and gives false; callers
// that take input check it with AnsiFieldRefusal first.
bool SetAnsiField(std::span<char> field, const QString& text);
template <std::size_t N>
bool SetAnsiField(char (&field)[N], const QString& text)
{
    return SetAnsiField(std::span<char>(field, N), text);
}
// The text of a NUL-terminated (or full) code-page-932 field.
QString AnsiField(std::span<const char> field);
template <std::size_t N>
QString AnsiField(const char (&field)[N])
{
    return AnsiField(std::span<const char>(field, N));
}

// A UTF-16 field with its terminating zero.
QString WideField(std::span<const char16_t> field);
// False, with the field untouched, when the text and its zero do not fit.
[[nodiscard]] bool SetWideField(std::span<char16_t> field, const QString& text);

// The QDV number field: five characters without a terminating NUL.
QString QdvNoText(const char (&qdvNo)[5]);
void SetQdvNo(char (&qdvNo)[5], const QString& text);

// Row dates: "yyyy-mm-dd hh:nn:ss" in local time. An empty or unreadable text
// gives a zero record; a zero record gives an empty text.
TKavSystemTime SystemTimeFromText(const QString& text);
QString SystemTimeText(const TKavSystemTime& time);
TKavSystemTime SystemTimeFrom(const QDateTime& local);
TKavSystemTime SystemTimeNow();
// The local time a record holds (to the second); invalid for a zero record.
QDateTime SystemTimeToDateTime(const TKavSystemTime& time);

// Issue values compared by the readers for the current issue state; -1 means
// "no condition" (999).
int UserReadIssueValue(int issueState);
int UserListIssueValue(int issueState);
int AreaReadIssueValue(int issueState);
// Issue value written by the writers for S (50 handled by the callers).
int WriteIssueValue(int issueState);
// Issue value of an area's history copy: 10 after local work, else 90.
int AreaHistoryIssueValue(int issueState);
// Whether writes in this state leave history copies (10, 20, 30, 90).
bool StateKeepsHistory(int issueState);

}  // namespace kav

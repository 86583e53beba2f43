#include "core/users/kav_row_date.h"

#include <QDateTime>
#include <QHash>

#include <cstdlib>

namespace kav {
namespace {

// The digits of text[from, from + count) as a number; -1 for a non-digit.
int Digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The local clock's offset from UTC on a day, when it is the same from noon
// of the day before to noon of the day after; nothing next to a change of the
// clock, where a wall time may fall into a gap that only the full conversion
// resolves. Asked once per day and zone setting: every question to the local
// zone makes the C library read the zone file again.
std::optional<int> SteadyOffset(const QDate& day)
{
    thread_local QHash<qint64, std::optional<int>> known;
    thread_local QByteArray knownZone;
    const char* zone = std::getenv("TZ");
    if (knownZone != QByteArrayView(zone == nullptr ? "\x01" : zone)) {
        knownZone = zone == nullptr ? "\x01" : zone;
        known.clear();
    }
    const qint64 key = day.toJulianDay();
    const auto found = known.constFind(key);
    if (found != known.cend()) {
        return *found;
    }
    const QDateTime before(day.addDays(-1), QTime(12, 0));
    const QDateTime after(day.addDays(1), QTime(12, 0));
    std::optional<int> offset;
    if (before.isValid() && after.isValid() && before.offsetFromUtc() == after.offsetFromUtc()) {
        offset = before.offsetFromUtc();
    }
    known.insert(key, offset);
    return offset;
}

}  // namespace

std::optional<TKavSystemTime> PlainLocalSystemTime(QStringView text)
{
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':') {
        return std::nullopt;
    }
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hour, minute, second, 0) || !SteadyOffset(date)) {
        return std::nullopt;
    }
    TKavSystemTime t{};
    t.wYear = uint16_t(year);
    t.wMonth = uint16_t(month);
    t.wDayOfWeek = uint16_t(date.dayOfWeek() % 7);  // Sunday is 0
    t.wDay = uint16_t(day);
    t.wHour = uint16_t(hour);
    t.wMinute = uint16_t(minute);
    t.wSecond = uint16_t(second);
    return t;
}

QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    if (date.isValid() && time.isValid()) {
        if (const std::optional<int> offset = SteadyOffset(date)) {
            return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
        }
    }
    return QDateTime(date, time);
}

}  // namespace kav

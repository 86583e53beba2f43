#include "core/users/kav_row_date.h"
#include "core/users/kav_user_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstring>
#include <memory>

namespace kav::test {
namespace {

// The general reading the fast one must agree with.
TKavSystemTime ThroughQDateTime(const QString& text)
{
    if (text.isEmpty()) {
        return TKavSystemTime{};
    }
    return SystemTimeFrom(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

bool Same(const TKavSystemTime& a, const TKavSystemTime& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RowDateTest, ReadsLikeTheLocalDateTimeInEveryZone)
{
    const char* const texts[] = {
        "2024-06-15 10:20:30", "2024-02-29 00:00:00", "1969-12-31 23:59:59", "2038-01-19 03:14:08",
        "9999-12-31 23:59:59", "1900-01-01 00:00:00",
        // Around the clock changes of the zones below: gaps and repeated hours.
        "2024-03-31 02:30:00", "2024-03-31 01:59:59", "2024-03-30 23:59:59", "2024-04-01 00:00:00",
        "2024-10-27 02:30:00", "2024-10-27 03:00:00", "2024-03-10 02:30:00", "2024-11-03 01:30:00",
        // Not a valid date or time, or not the fixed form.
        "2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-00-10 00:00:00", "2024-01-32 00:00:00",
        "2024-01-01 24:00:00", "2024-01-01 12:60:00", "2024-01-01 12:00:60", "0000-01-01 00:00:00",
        "2024-1-01 12:00:00", "2024/01/01 12:00:00", "2024-01-01T12:00:00", " 2024-01-01 12:00:00",
        "2024-01-01 12:00:00 ", "2024-01-01 12:00", "abcd-ef-gh ij:kl:mn", "2024-01-01 1２:00:00", "",
    };
    for (const char* zone : {"UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        const ScopedEnv tz("TZ", QString::fromLatin1(zone));
        tzset();
        for (const char* text : texts) {
            const QString value = QString::fromUtf8(text);
            EXPECT_TRUE(Same(SystemTimeFromText(value), ThroughQDateTime(value))) << zone << " " << text;
        }
        // Both readings a second time: the day's answer is kept. The list's
        // date of the record compares and prints like the local one.
        QDateTime previous;
        QDateTime previousLocal;
        for (const char* text : texts) {
            const QString value = QString::fromUtf8(text);
            const TKavSystemTime t = SystemTimeFromText(value);
            EXPECT_TRUE(Same(t, ThroughQDateTime(value))) << zone << " " << text;
            const QDate date(t.wYear, t.wMonth, t.wDay);
            const QTime time(t.wHour, t.wMinute, t.wSecond);
            const QDateTime local(date, time);
            const QDateTime listed = LocalDateTime(date, time);
            EXPECT_EQ(listed, local) << zone << " " << text;
            EXPECT_EQ(listed.toString(u"yyyy/MM/dd H:mm:ss"), local.toString(u"yyyy/MM/dd H:mm:ss")) << zone << text;
            EXPECT_EQ(listed < previous, local < previousLocal) << zone << " " << text;
            previous = listed;
            previousLocal = local;
        }
    }
    tzset();
}

TEST(RowDateTest, OrdinaryDaysAreReadByHandAndClockChangesTheGeneralWay)
{
    auto zone = std::make_unique<ScopedEnv>("TZ", QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3"));
    tzset();
    const std::optional<TKavSystemTime> plain = PlainLocalSystemTime(u"2024-06-15 10:20:30");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(Same(*plain, TKavSystemTime{2024, 6, 6, 15, 10, 20, 30, 0}));  // a Saturday
    EXPECT_FALSE(PlainLocalSystemTime(u"2024-03-31 12:00:00"));  // the clock moves on
    EXPECT_FALSE(PlainLocalSystemTime(u"2024-03-30 12:00:00"));  // and on the days next to it
    EXPECT_FALSE(PlainLocalSystemTime(u"2024-02-30 12:00:00"));
    EXPECT_FALSE(PlainLocalSystemTime(u"2024-06-15 10:20"));
    zone.reset();
    tzset();
}

}  // namespace
}  // namespace kav::test

/*
 * Every reading of the time goes through CurrentDateTime, which returns the override while one is
 * set and the system clock otherwise.
 */
#include "core/state/kav_clock.h"

namespace kav {
namespace {

std::optional<QDateTime> gFixedNow;

const QString kSystemDateTimeFormat = QStringLiteral("yyyy/MM/dd H:mm:ss");

}  // namespace

QDateTime CurrentDateTime()
{
    return gFixedNow ? *gFixedNow : QDateTime::currentDateTime();
}

QDate CurrentDate()
{
    return CurrentDateTime().date();
}

QString SystemDateTimeText(const QDateTime& when)
{
    return when.isValid() ? when.toString(kSystemDateTimeFormat) : QString();
}

QDateTime SystemDateTimeFromText(const QString& text)
{
    return QDateTime::fromString(text, kSystemDateTimeFormat);
}

ScopedClock::ScopedClock(const QDateTime& fixed) : m_previous(gFixedNow)
{
    gFixedNow = fixed;
}

// Putting back the earlier value, not just clearing it, lets scopes nest when they end in reverse
// order.
ScopedClock::~ScopedClock()
{
    gFixedNow = m_previous;
}

}  // namespace kav

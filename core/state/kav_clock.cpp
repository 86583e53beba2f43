#include "core/state/kav_clock.h"

namespace kav {
namespace {

std::optional<QDateTime> gFixedNow;

}  // namespace

QDateTime CurrentDateTime()
{
    return gFixedNow ? *gFixedNow : QDateTime::currentDateTime();
}

QDate CurrentDate()
{
    return CurrentDateTime().date();
}

ScopedClock::ScopedClock(const QDateTime& fixed) : m_previous(gFixedNow)
{
    gFixedNow = fixed;
}

ScopedClock::~ScopedClock()
{
    gFixedNow = m_previous;
}

}  // namespace kav

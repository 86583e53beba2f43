#pragma once
// The one clock of the programs. Logic that stamps a date or a time (logs,
// user rows, remote update file names, forced-change dates) reads it here, so
// that tests set "now" instead of depending on the day they run.

#include <QDate>
#include <QDateTime>
#include <optional>

namespace kav {

// Local date and time now: the system clock, or the time a ScopedClock set.
[[nodiscard]] QDateTime CurrentDateTime();
[[nodiscard]] QDate CurrentDate();

// A date and time as the lists show them: the short date and the long time of
// a Japanese desktop ("2026/12/17 15:19:46"), whatever the machine's locale;
// empty for an invalid time. The second reads that text back.
[[nodiscard]] QString SystemDateTimeText(const QDateTime& when);
[[nodiscard]] QDateTime SystemDateTimeFromText(const QString& text);

// Sets the clock to a fixed local time for the life of the object (tests).
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& fixed);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::optional<QDateTime> m_previous;
};

}  // namespace kav

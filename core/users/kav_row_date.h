#pragma once
// The row dates' fixed text form, "yyyy-mm-dd hh:nn:ss" in local time, read
// without asking the time zone about every row.

#include "core/state/kav_records.h"

#include <QDateTime>
#include <QStringView>
#include <optional>

namespace kav {

// The record of a text in the fixed form that names a valid local time away
// from any change of the local clock; nothing for any other text (another
// form, an invalid date, a day next to a clock change), which the caller
// reads the general way.
[[nodiscard]] std::optional<TKavSystemTime> PlainLocalSystemTime(QStringView text);

// A local date and time that compares, and prints its date and time, as
// QDateTime(date, time) does, without a zone look-up on ordinary days: there
// it carries the day's offset from UTC.
[[nodiscard]] QDateTime LocalDateTime(const QDate& date, const QTime& time);

}  // namespace kav

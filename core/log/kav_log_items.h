#pragma once
// Items of a history or emergency log line: joined by commas, an
// item holding a blank, a comma, a double quote or a control character
// enclosed in double quotes with its quotes doubled. An empty item stays
// empty (the stored name lists, core/text/kav_comma_text.h, quote it).

#include <QString>
#include <QStringList>

namespace kav {

[[nodiscard]] QString QuoteLogItem(const QString& item);
[[nodiscard]] QString JoinLogItems(const QStringList& items);

}  // namespace kav

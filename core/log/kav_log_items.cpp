/*
 * Builds one comma-separated log line from a list of items, quoting just the items that hold a
 * separator, quote, blank or control character.
 */
#include "core/log/kav_log_items.h"

namespace kav {

namespace {

bool NeedsQuotes(const QString& item)
{
    for (QChar c : item) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || u == u',' || u == u'"') {
            return true;
        }
    }
    return false;
}

}  // namespace

QString QuoteLogItem(const QString& item)
{
    if (!NeedsQuotes(item)) {
        return item;
    }
    QString quoted = item;
    // Must precede the enclosing quotes, or those would be doubled too: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString JoinLogItems(const QStringList& items)
{
    QString line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            line += u',';
        }
        line += QuoteLogItem(items[i]);
    }
    return line;
}

}  // namespace kav

#include "core/db/kav_sql_text.h"

namespace kav {

QString QuoteSqlText(const QString& text)
{
    if (!text.contains(QLatin1Char('\''))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return quoted;
}

bool ConvertWildcards(QString& text)
{
    if (!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('?'))) {
        return false;
    }
    text.replace(QLatin1Char('*'), QLatin1Char('%'));
    text.replace(QLatin1Char('?'), QLatin1Char('_'));
    return true;
}

bool EscapeLikePattern(QString& text, bool& escaped)
{
    if (text.isEmpty()) {
        return false;
    }
    if (!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('?'))) {
        return false;
    }
    escaped = false;
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'))) {
        escaped = true;
        QString rebuilt;
        rebuilt.reserve(text.size() * 2);
        for (const QChar c : text) {
            if (c == QLatin1Char('$') || c == QLatin1Char('%') || c == QLatin1Char('_')) {
                rebuilt += QLatin1Char('$');
            }
            rebuilt += c;
        }
        text = rebuilt;
    }
    ConvertWildcards(text);
    return true;
}

}  // namespace kav

/*
 * Converts between a string list and one line of comma-separated items in double quotes where
 * needed. ToCommaText quotes each item that is empty or holds a comma, a quote, a blank or a
 * control character, so FromCommaText reads the list back unchanged in both its modes.
 */
#include "core/text/kav_comma_text.h"

namespace kav {

namespace {

bool NeedsQuotes(const QString& item)
{
    // Unquoted, a list of one empty item would become an empty text, which reads back as no items.
    if (item.isEmpty()) {
        return true;
    }
    for (const QChar c : item) {
        if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"')) {
            return true;
        }
    }
    return false;
}

bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

}  // namespace

QString ToCommaText(const QStringList& items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        if (NeedsQuotes(item)) {
            parts << QLatin1Char('"') + QString(item).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                         QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString& text, bool strict)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (!strict && i < n && IsBlank(text[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        // A quote opens an enclosed item only as its first character; in a"b it is plain text.
        // Without a closing quote the item runs to the end of the text, commas included.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Anything after the closing quote up to the separator belongs to the item.
            while (i < n && text[i] != QLatin1Char(',') && (strict || !IsBlank(text[i]))) {
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && (strict || !IsBlank(text[i]))) {
                item += text[i++];
            }
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            // Tested after the blanks are skipped, so "a, " also gets an empty last item; in
            // strict mode the blank itself becomes that item.
            if (i == n) {
                items << QString();  // a comma at the very end gives an empty last item
            }
        }
    }
    return items;
}

}  // namespace kav

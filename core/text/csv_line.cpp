/*
 * Splits a line into items that remember their place in it, and masks or joins items. SplitItems
 * serves both the loose and the strict splitter; the flag only decides whether blanks separate
 * items or belong to them. MaskCsvItems uses the places to replace items inside the line and leave
 * the rest as it was, and JoinCsvItems quotes whatever the loose splitter would break apart.
 */
#include "core/text/csv_line.h"

#include <algorithm>

namespace kav {

namespace {

constexpr char16_t kQuote = u'|';
constexpr char16_t kComma = u',';

// An enclosed item from the opening quote at pos; pos ends after the closing
// quote (or at the end of a line that lacks it).
QString TakeQuoted(QStringView line, qsizetype& pos)
{
    QString text;
    ++pos;
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == kQuote) {
            // A doubled quote is tested before a closing one: "|a||b|" gives the single item
            // "a|b".
            if (pos + 1 < line.size() && line[pos + 1] == kQuote) {
                text += c;
                pos += 2;
                continue;
            }
            ++pos;
            return text;
        }
        text += c;
        ++pos;
    }
    return text;
}

// Only the loose splitter skips blanks; the strict one keeps them in the items.
void SkipBlanks(QStringView line, qsizetype& pos, bool strict)
{
    while (!strict && pos < line.size() && IsCsvBlank(line[pos])) ++pos;
}

std::vector<CsvItem> SplitItems(QStringView line, bool strict)
{
    std::vector<CsvItem> items;
    qsizetype pos = 0;
    SkipBlanks(line, pos, strict);
    // Each pass moves on: it takes item text, or it stands on a comma, adds an empty item and
    // steps over the comma. No comma is needed after a closing quote, so "|a|b" gives "a" and "b".
    while (pos < line.size()) {
        CsvItem item;
        item.begin = pos;
        if (line[pos] == kQuote) {
            item.text = TakeQuoted(line, pos);
        } else {
            while (pos < line.size() && (strict || !IsCsvBlank(line[pos])) && line[pos] != kComma) ++pos;
            item.text = line.mid(item.begin, pos - item.begin).toString();
        }
        item.end = pos;
        items.push_back(std::move(item));
        SkipBlanks(line, pos, strict);
        if (pos < line.size() && line[pos] == kComma) {
            // No further pass would add the item after a final comma. "a," gives "a" and an empty
            // item, but the loose splitter reads "a, " as "a" alone.
            if (pos + 1 == line.size())
                items.push_back(CsvItem{QString(), pos + 1, pos + 1});
            ++pos;
            SkipBlanks(line, pos, strict);
        }
    }
    return items;
}

QStringList Texts(std::vector<CsvItem> items)
{
    QStringList texts;
    for (auto& item : items) texts.push_back(std::move(item.text));
    return texts;
}

}  // namespace

std::vector<CsvItem> SplitCsvItems(QStringView line)
{
    return SplitItems(line, false);
}

QStringList SplitCsvLine(QStringView line)
{
    return Texts(SplitItems(line, false));
}

QStringList SplitCsvLineStrict(QStringView line)
{
    return Texts(SplitItems(line, true));
}

QString TrimCsvItem(QStringView item)
{
    qsizetype first = 0;
    qsizetype last = item.size();
    while (first < last && IsCsvBlank(item[first])) ++first;
    while (last > first && IsCsvBlank(item[last - 1])) --last;
    return item.mid(first, last - first).toString();
}

QString MaskCsvItems(QStringView line, int first, int last)
{
    static const QString kMask = QStringLiteral("********");
    const auto items = SplitCsvItems(line);
    QString masked;
    qsizetype copied = 0;
    for (int i = std::max(first, 0); i <= last && i < int(items.size()); ++i) {
        const CsvItem& item = items[size_t(i)];
        // An empty item has nothing to hide and stays as written: "a,,p" masked from item 0
        // becomes "********,,********".
        if (item.text.isEmpty())
            continue;
        masked += line.mid(copied, item.begin - copied);
        masked += kMask;
        copied = item.end;
    }
    masked += line.mid(copied);
    return masked;
}

QString JoinCsvItems(const QStringList& items)
{
    // Joined plainly, this list would give an empty line, which splits into no items at all.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("||");
    QString line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += kComma;
        const QString& item = items[i];
        // Empty items need no quotes here, as the commas keep them: "a b", "c|d" and an empty item
        // give "|a b|,|c||d|,".
        const bool quote = std::any_of(item.begin(), item.end(),
                                       [](QChar c) { return c == kComma || c == kQuote || IsCsvBlank(c); });
        if (!quote) {
            line += item;
            continue;
        }
        line += kQuote;
        for (const QChar c : item) {
            if (c == kQuote)
                line += kQuote;
            line += c;
        }
        line += kQuote;
    }
    return line;
}

}  // namespace kav

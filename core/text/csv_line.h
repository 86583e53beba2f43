#pragma once
// Splitting the lines of the CSV input files (the converter's DB info file and
// the main window's imports). Items are separated by ","; outside an item
// enclosed in "|", blanks and control characters (U+0001 to U+0020) also end
// an item and are skipped at the start of the line and around every comma. An
// item that begins with "|" runs to the next single "|", "||" inside standing
// for one "|"; two commas in a row give an empty item, and a comma that is the
// very last character of the line gives an empty last item. Writing is the
// reverse: items joined by ",", an item that holds a comma, a "|", a blank or a
// control character enclosed in "|" with its inner "|" doubled.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace kav {

// One item of a line and where its source text lies in the line (the quotes
// of an enclosed item included).
struct CsvItem {
    QString text;
    qsizetype begin = 0;
    qsizetype end = 0;  // one past the last unit
};

// True for the blanks and control characters (a NUL included) that separate
// unquoted items.
[[nodiscard]] constexpr bool IsCsvBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

[[nodiscard]] std::vector<CsvItem> SplitCsvItems(QStringView line);
// The items' texts, untrimmed.
[[nodiscard]] QStringList SplitCsvLine(QStringView line);
// Only commas separate: blanks and control characters belong to the items
// (an enclosed item still ends at its closing "|").
[[nodiscard]] QStringList SplitCsvLineStrict(QStringView line);

// The text without blanks and control characters at both ends.
[[nodiscard]] QString TrimCsvItem(QStringView item);

// The line with the source text of items [first, last] (0-based, those the
// line has) replaced by a fixed mask, so that what they held is not repeated.
[[nodiscard]] QString MaskCsvItems(QStringView line, int first, int last);

// The items as one line that SplitCsvLine reads back unchanged; a line of
// exactly one empty item is written "||".
[[nodiscard]] QString JoinCsvItems(const QStringList& items);

}  // namespace kav

// The delimited-list splitter over any line a CSV file can hold.

#include "core/text/code_page.h"
#include "core/text/csv_line.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString line = kav::DecodeCodePage(bytes, kav::kCodePageAnsi).value_or(QString::fromLatin1(bytes));
    const std::vector<kav::CsvItem> items = kav::SplitCsvItems(line);
    const QStringList split = kav::SplitCsvLine(line);
    if (qsizetype(items.size()) != split.size()) {
        __builtin_trap();
    }
    qsizetype last = 0;
    for (const kav::CsvItem& item : items) {
        // Every item lies inside the line, in order.
        if (item.begin < last || item.end < item.begin || item.end > line.size()) {
            __builtin_trap();
        }
        last = item.end;
    }
    for (const QString& item : split) {
        (void)kav::TrimCsvItem(item);
    }
    (void)kav::MaskCsvItems(line, 1, 3);
    (void)kav::MaskCsvItems(line, 21, 25);
    return 0;
}

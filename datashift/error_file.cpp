#include "datashift/error_file.h"

#include "core/text/csv_file.h"
#include "core/text/csv_line.h"
#include "datashift/db_info_line.h"

#include <algorithm>
#include <climits>

namespace kav::datashift {

namespace {

// Bytes of an over-long line written to the error file.
constexpr qsizetype kCutLineBytes = 1024;

}  // namespace

MaskedItems PasswordItems(QStringView line, bool cut)
{
    const auto items = SplitCsvItems(line);
    const int count = int(items.size());
    // Items that a blank or a closing quote parted instead of a comma.
    int unparted = 0;
    for (size_t i = 1; i < items.size(); ++i)
        if (!line.mid(items[i - 1].end, items[i].begin - items[i - 1].end).contains(u','))
            ++unparted;
    if (count == kDbInfoItemCount && unparted == 0 && !cut)
        return {kUnreadItemFirst, kUnreadItemLast};
    const int missing = std::max(0, kDbInfoItemCount - (count - unparted));
    const int first = std::max(0, kUnreadItemFirst - missing);
    const bool excess = count > kDbInfoItemCount || unparted > 0 || cut;
    return {first, excess ? -1 : kUnreadItemLast};
}

QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text, bool cut)
{
    const QByteArray kept = cut ? KeepWholeCharacters(raw, kCutLineBytes) : raw;
    const QString keptText = cut ? DecodeLineLossy(kept) : text;
    const MaskedItems mask = PasswordItems(keptText, cut);
    return ErrorFileLine(message, kept, keptText, mask.first, mask.last < 0 ? INT_MAX : mask.last);
}

bool ErrorFile::Open()
{
    return OpenOwnerOnlyErrorFile(m_file);
}

}  // namespace kav::datashift

#include "datashift/error_file.h"

#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "datashift/db_info_line.h"
#include "datashift/line_reader.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace kav::datashift {

namespace {

// Bytes of an over-long line written to the error file.
constexpr qsizetype kCutLineBytes = 1024;

// The text in code page 932; a character outside it becomes "?".
QByteArray EncodeLossy(const QString& text)
{
    if (auto bytes = EncodeCodePage(text, kCodePageAnsi))
        return *bytes;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto part = EncodeCodePage(QStringView(text).mid(i, length), kCodePageAnsi);
        bytes += part ? *part : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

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

QString DecodeLossy(const QByteArray& bytes)
{
    if (auto text = DecodeCodePage(bytes, kCodePageAnsi))
        return *text;
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        if (const auto part = DecodeCodePage(bytes.mid(i, length), kCodePageAnsi)) {
            text += *part;
            i += length;
        } else {
            text += QChar(0xFFFD);
            ++i;
        }
    }
    return text;
}

QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text, bool cut)
{
    const QByteArray kept = cut ? CutAtCharacter(raw, kCutLineBytes) : raw;
    const QString keptText = cut ? DecodeLossy(kept) : text;
    const MaskedItems mask = PasswordItems(keptText, cut);
    const QString masked = MaskCsvItems(keptText, mask.first, mask.last < 0 ? INT_MAX : mask.last);
    QByteArray line = EncodeLossy(message);
    line += ',';
    line += masked == keptText ? kept : EncodeLossy(masked);
    line += "\r\n";
    return line;
}

bool ErrorFile::Open()
{
    // A new file, never one put in its place (a link would be followed):
    // the older file goes first.
    if (QFileInfo(m_file.fileName()).isSymLink() || QFileInfo::exists(m_file.fileName()))
        (void)QFile::remove(m_file.fileName());
    return m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace kav::datashift

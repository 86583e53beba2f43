#include "core/text/csv_file.h"

#include "core/text/code_page.h"
#include "core/text/csv_line.h"

namespace kav {

namespace {

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace

QByteArray ReadRawLine(QIODevice& device)
{
    QByteArray line = device.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString DecodeLineLossy(const QByteArray& bytes)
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

QByteArray EncodeLineLossy(QStringView text)
{
    if (auto bytes = EncodeCodePage(text, kCodePageAnsi))
        return *bytes;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto part = EncodeCodePage(text.mid(i, length), kCodePageAnsi);
        bytes += part ? *part : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& line, int maskFirst,
                         int maskLast)
{
    const QString masked = MaskCsvItems(line, maskFirst, maskLast);
    QByteArray bytes = EncodeLineLossy(reason);
    bytes += ',';
    bytes += masked == line ? raw : EncodeLineLossy(masked);
    bytes += "\r\n";
    return bytes;
}

}  // namespace kav

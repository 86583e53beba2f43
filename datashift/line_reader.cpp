#include "datashift/line_reader.h"

#include <QIODevice>

namespace kav::datashift {

namespace {

constexpr qint64 kSkipChunk = 64 * 1024;

void ChopLineBreak(QByteArray& bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
}

}  // namespace

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool ReadRawLine(QIODevice& input, RawLine& line)
{
    line = RawLine{};
    if (input.atEnd())
        return false;
    // Room for the kept bytes and a line break, one more to see whether it goes on.
    line.bytes = input.readLine(kMaxLineBytes + 3);
    bool ended = line.bytes.endsWith('\n') || input.atEnd();
    ChopLineBreak(line.bytes);
    while (!ended) {
        const QByteArray rest = input.readLine(kSkipChunk);
        if (rest.isEmpty())
            break;  // a read error ends the input like its end
        ended = rest.endsWith('\n') || input.atEnd();
        line.tooLong = true;
    }
    if (line.bytes.size() > kMaxLineBytes) {
        line.tooLong = true;
        line.bytes = CutAtCharacter(line.bytes, kMaxLineBytes);
    }
    return true;
}

QByteArray CutAtCharacter(const QByteArray& bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype length = IsLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        if (end + length > maxBytes)
            break;
        end += length;
    }
    return bytes.left(end);
}

}  // namespace kav::datashift

/*
 * Takes a bulk input file from its path to decoded lines, and turns refused lines back into bytes
 * for an error file. OpenInputFile checks and opens the input, ReadBoundedLine or ReadRawLine
 * takes one line of bytes, and DecodeLineLossy gives its text. ErrorFileLine then puts the reason
 * before the line and masks the items that may hold a password.
 */
#include "core/text/csv_file.h"

#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/text_encoding.h"
#include "platform/regular_file.h"

#include <QFileInfo>

#include <climits>

namespace kav {

namespace {

// What is read at once of the rest of a line past the bound.
constexpr qint64 kSkipChunk = 64 * 1024;

// Bytes of an over-long line written to an error file.
constexpr qsizetype kCutLineBytes = 1024;

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

void ChopLineEnd(QByteArray& line)
{
    // The LF goes first, since only then is a CR before it the last byte.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
}

}  // namespace

QString InputFileRefusal(const QString& path)
{
    QFile file;
    switch (platform::OpenRegularFile(path, file)) {
        case platform::RegularFile::Missing:
            return QStringLiteral("ファイルが見つかりません。");
        case platform::RegularFile::Refused:
            return QStringLiteral("ファイルの読み込みに失敗しました。");
        case platform::RegularFile::Opened:
            break;
    }
    file.close();
    const auto encoding = DetectFileEncoding(path);
    if (!encoding || (*encoding != kEncodingShiftJis && *encoding != kEncodingAscii))
        return QStringLiteral("この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを"
                              "再作成してください。");
    return QString();
}

QString OpenInputFile(const QString& path, QFile& file)
{
    const QString refusal = InputFileRefusal(path);
    if (!refusal.isEmpty())
        return refusal;
    // The check closed its own handle and the path may name something else by now, so the kind is
    // tested again on the file handed out.
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened)
        return QStringLiteral("ファイルの読み込みに失敗しました。");
    return QString();
}

QByteArray KeepWholeCharacters(const QByteArray& bytes, qsizetype maxBytes)
{
    // Walks from the start, because a trail byte alone can look like a lead byte. With maxBytes 2,
    // the bytes 41 82 A0 stop at end 1, as the pair would reach 3, and only 41 is kept.
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype next = end + (IsLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
        if (next > maxBytes)
            break;
        end = next;
    }
    return bytes.left(end);
}

QByteArray ReadRawLine(QIODevice& device)
{
    QByteArray line = device.readLine();
    ChopLineEnd(line);
    return line;
}

InputLine ReadBoundedLine(QIODevice& device, qsizetype maxBytes)
{
    InputLine line;
    // Room for the kept bytes and a CR LF, and one more to see whether the line goes on.
    line.bytes = device.readLine(maxBytes + 3);
    bool ended = line.bytes.endsWith('\n') || device.atEnd();
    ChopLineEnd(line.bytes);
    while (!ended) {
        const QByteArray rest = device.readLine(kSkipChunk);
        if (rest.isEmpty())
            break;  // a read error ends the line like the end of the input
        line.tooLong = true;
        ended = rest.endsWith('\n') || device.atEnd();
    }
    // A line that ended within the first read can still be over the bound: with maxBytes 4,
    // "abcde" and its CR LF just fill the 7 bytes, and 5 remain.
    if (line.bytes.size() > maxBytes) {
        line.tooLong = true;
    }
    if (line.tooLong) {
        line.bytes = KeepWholeCharacters(line.bytes, maxBytes);
    }
    return line;
}

QString DecodeLineLossy(const QByteArray& bytes, bool* foreign)
{
    if (foreign)
        *foreign = false;
    if (auto text = DecodeCodePage(bytes, kCodePageAnsi))
        return *text;
    if (foreign)
        *foreign = true;
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        if (const auto part = DecodeCodePage(bytes.mid(i, length), kCodePageAnsi)) {
            text += *part;
            i += length;
        } else {
            // Only one byte is given up and the next is read afresh: the invalid pair 81 2C
            // becomes U+FFFD and a comma, so the separator survives.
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
        // A surrogate pair is tried as one character, so U+1F600 gives one "?" and not two.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto part = EncodeCodePage(text.mid(i, length), kCodePageAnsi);
        bytes += part ? *part : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

bool OpenOwnerOnlyErrorFile(platform::WholeFileWriter& file)
{
    const QString path = file.Path();
    // exists() follows a link and is false when its target is gone, so links are tested
    // separately.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        (void)QFile::remove(path);
    // A name still taken (a folder) could never be given to the file.
    return !QFileInfo::exists(path) && file.Open();
}

int FirstMaskedItem(QStringView line, const PasswordItemLayout& layout)
{
    // A line that does not reach its first password lost items before it.
    const bool reachesPassword = int(SplitCsvItems(line).size()) > layout.firstPassword;
    // With nameItems 1 and firstPassword 2, "u,x,p" has 3 items and is masked from item 1, while
    // "u,p" has 2 and is masked from item 0.
    return reachesPassword ? layout.nameItems : 0;
}

QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& text,
                         const PasswordItemLayout& layout, bool cut)
{
    const QByteArray kept = cut ? KeepWholeCharacters(raw, kCutLineBytes) : raw;
    const QString keptText = cut ? DecodeLineLossy(kept) : text;
    const QString masked = MaskCsvItems(keptText, FirstMaskedItem(keptText, layout), INT_MAX);
    QByteArray bytes = EncodeLineLossy(reason);
    bytes += ',';
    // With nothing masked the bytes go out as they were read, even those that did not decode; a
    // masked line is encoded anew, and each U+FFFD in it becomes "?".
    bytes += masked == keptText ? kept : EncodeLineLossy(masked);
    bytes += "\r\n";
    return bytes;
}

}  // namespace kav

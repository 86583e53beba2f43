#pragma once
// Reading the lines of a code-page-932 input file and writing lines back in
// that code page, for the bulk runs that report refused lines in an error
// file.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>

namespace kav {

// The next line of the device without its CR LF (or LF) end.
[[nodiscard]] QByteArray ReadRawLine(QIODevice& device);

// A line read in code page 932. Bytes that are not code page 932 become
// U+FFFD, which no field accepts, so such a line is refused by the check of
// its field rather than dropped.
[[nodiscard]] QString DecodeLineLossy(const QByteArray& bytes);

// The text in code page 932; a character outside it becomes "?".
[[nodiscard]] QByteArray EncodeLineLossy(QStringView text);

// One line of an error file: the reason, a comma and the line as read (raw),
// with the non-empty items maskFirst to maskLast masked (they may hold
// passwords), and CR LF.
[[nodiscard]] QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& line,
                                       int maskFirst, int maskLast);

}  // namespace kav

#pragma once
// Reading the lines of a code-page-932 input file and writing lines back in
// that code page, for the bulk runs that report refused lines in an error
// file.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringView>

namespace kav {

// The next line of the device without its CR LF (or LF) end.
[[nodiscard]] QByteArray ReadRawLine(QIODevice& device);

// Bytes of an input line kept by ReadBoundedLine: far above the longest line
// the bulk files' checks accept (a few thousand bytes).
inline constexpr qsizetype kMaxInputLineBytes = 64 * 1024;

struct InputLine {
    QByteArray bytes;      // without the line end; at most the bound, never ending inside a character
    bool tooLong = false;  // the line went on past the bound; the rest was skipped
};

// The next line of the device like ReadRawLine, but a longer line than
// maxBytes is never held whole: its start is kept and the rest read past in
// chunks, so one endless line cannot exhaust the memory.
[[nodiscard]] InputLine ReadBoundedLine(QIODevice& device, qsizetype maxBytes = kMaxInputLineBytes);

// The first bytes of a code page 932 text, at most maxBytes, never ending
// inside a double-byte character.
[[nodiscard]] QByteArray KeepWholeCharacters(const QByteArray& bytes, qsizetype maxBytes);

// A line read in code page 932. Bytes that are not code page 932 become
// U+FFFD, which no field accepts, so such a line is refused by the check of
// its field rather than dropped.
[[nodiscard]] QString DecodeLineLossy(const QByteArray& bytes);

// The text in code page 932; a character outside it becomes "?".
[[nodiscard]] QByteArray EncodeLineLossy(QStringView text);

// Opens an error file for writing as a new file readable by its owner only
// (it repeats user data); an older file of the name, or a link put in its
// place, is removed first rather than written through.
[[nodiscard]] bool OpenOwnerOnlyErrorFile(QFile& file);

// One line of an error file: the reason, a comma and the line as read (raw),
// with the non-empty items maskFirst to maskLast masked (they may hold
// passwords), and CR LF.
[[nodiscard]] QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& line,
                                       int maskFirst, int maskLast);

}  // namespace kav

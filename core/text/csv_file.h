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

// Why a CSV input file cannot be read line by line, empty when it can:
// "ファイルが見つかりません。" when nothing is there, "ファイルの読み込みに失敗しました。"
// for what is no regular file (a FIFO, a device, a folder: opening one could
// wait for ever) or cannot be opened, and the encoding message for a file in
// neither code page 932 nor plain ASCII.
[[nodiscard]] QString InputFileRefusal(const QString& path);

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
// U+FFFD (and set *foreign); such a line is refused whole by the callers.
[[nodiscard]] QString DecodeLineLossy(const QByteArray& bytes, bool* foreign = nullptr);

// The text in code page 932; a character outside it becomes "?".
[[nodiscard]] QByteArray EncodeLineLossy(QStringView text);

// Opens an error file for writing as a new file readable by its owner only
// (it repeats user data); an older file of the name, or a link put in its
// place, is removed first rather than written through.
[[nodiscard]] bool OpenOwnerOnlyErrorFile(QFile& file);

// What a run says when its error file cannot be created, and when a line
// cannot be written into it (a full disk) after it was.
inline const QString kErrorFileOpenFailed = QStringLiteral("エラー書き込み用ファイルのオープンに失敗しました。");
inline const QString kErrorFileWriteFailed = QStringLiteral("エラー書き込み用ファイルの書き込みに失敗しました。");

// Where the lines of a format may hold passwords: the number of items of a
// valid line and the first and last item that may hold one.
struct PasswordItemLayout {
    int itemCount = 0;
    int first = 0;
    int last = 0;
};

// The items of a refused line masked in an error file, first and last (-1
// for the end of the line). A line split for sure (the layout's number of
// items, each parted from the one before by a comma, not cut) masks the
// layout's items. Any other line masks every item that could hold a
// password after a shift: with k items too few the range starts k items
// earlier, and with any item in excess (an item parted by a blank or a
// closing quote counts as one, and so does a line that was cut) it runs to
// the end of the line.
struct MaskedItems {
    int first = 0;
    int last = 0;
};
[[nodiscard]] MaskedItems PasswordItems(QStringView line, const PasswordItemLayout& layout, bool cut);

// One line of an error file, CR LF ended: the reason, a comma and the line as
// read (raw; text its decoded form) with the items that may hold passwords
// masked. cut: the input line went on past what was read, and only its
// start is written.
[[nodiscard]] QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& text,
                                       const PasswordItemLayout& layout, bool cut);

}  // namespace kav

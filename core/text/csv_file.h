#pragma once
// Reading the lines of a code-page-932 input file and writing lines back in
// that code page, for the bulk runs that report refused lines in an error
// file.

#include "platform/whole_file.h"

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

// Opens a CSV input file for reading after the checks of InputFileRefusal;
// the refusal, or "ファイルの読み込みに失敗しました。" when what is there to open
// is no regular file any more, and empty when file is open.
[[nodiscard]] QString OpenInputFile(const QString& path, QFile& file);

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

// Opens an error file for writing, readable by its owner only (it repeats
// user data); it takes its name at the writer's commit, whole. An older file
// of the name, or a link put in its place, is removed first rather than
// written through: a run whose error file fails leaves none.
[[nodiscard]] bool OpenOwnerOnlyErrorFile(platform::WholeFileWriter& file);

// What a run says when its error file cannot be created, and when a line
// cannot be written into it (a full disk) after it was.
inline const QString kErrorFileOpenFailed = QStringLiteral("エラー書き込み用ファイルのオープンに失敗しました。");
inline const QString kErrorFileWriteFailed = QStringLiteral("エラー書き込み用ファイルの書き込みに失敗しました。");

// Where the lines of a format may hold passwords. A refused line is no
// line whose items can be trusted: a comma too many before a password and
// one too few after it keep the number of items and move the password into
// the next item. So an error file keeps only the items that name the line's
// user, which come before every password.
struct PasswordItemLayout {
    int nameItems = 0;      // the leading items that tell the user (a serial number, the user name)
    int firstPassword = 0;  // the first item that holds a password in a line split as it should be
};

// The layout keeps no password in the clear when the line is split as it should be.
[[nodiscard]] constexpr bool NamesBeforePasswords(const PasswordItemLayout& layout)
{
    return layout.nameItems >= 0 && layout.nameItems <= layout.firstPassword;
}

// The first item of a refused line that is masked; every item from it to the
// end of the line is. The name items stay in the clear unless the line is
// too short to reach its first password: items were lost before it (or an
// unclosed quote took in the rest of the line), so any item may hold it.
[[nodiscard]] int FirstMaskedItem(QStringView line, const PasswordItemLayout& layout);

// One line of an error file, CR LF ended: the reason, a comma and the line as
// read (raw; text its decoded form) with every item that may hold a
// password masked (FirstMaskedItem). cut: the input line went on past what was read, and only its
// start is written.
[[nodiscard]] QByteArray ErrorFileLine(const QString& reason, const QByteArray& raw, const QString& text,
                                       const PasswordItemLayout& layout, bool cut);

}  // namespace kav

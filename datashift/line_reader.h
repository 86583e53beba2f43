#pragma once
// Reading the DB info file line by line with a bound: a line is kept only up
// to a length far above the longest line the checks accept, and the rest of
// a longer one is skipped without being held.

#include <QByteArray>

class QIODevice;

namespace kav::datashift {

// Bytes of a line kept; a valid line holds a few thousand at most.
inline constexpr qsizetype kMaxLineBytes = 64 * 1024;

struct RawLine {
    QByteArray bytes;      // without the line break; at most kMaxLineBytes
    bool tooLong = false;  // the line went on past kMaxLineBytes
};

// Reads the next line; false at the end of the input.
[[nodiscard]] bool ReadRawLine(QIODevice& input, RawLine& line);

// A byte that begins a double-byte character of code page 932.
[[nodiscard]] bool IsLeadByte(unsigned char b);

// The first bytes of a code page 932 text, at most maxBytes, never ending
// inside a double-byte character.
[[nodiscard]] QByteArray CutAtCharacter(const QByteArray& bytes, qsizetype maxBytes);

}  // namespace kav::datashift

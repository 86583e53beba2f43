#pragma once
// Reading the DB info file line by line with a bound: a line is kept only up
// to a length far above the longest line the checks accept, and the rest of
// a longer one is skipped without being held.

#include "core/text/csv_file.h"

#include <QIODevice>

namespace kav::datashift {

// Bytes of a line kept; a valid line holds a few thousand at most.
inline constexpr qsizetype kMaxLineBytes = kMaxInputLineBytes;

// The line without its line break, at most kMaxLineBytes, and whether it went on past them.
using RawLine = InputLine;

// Reads the next line; false at the end of the input.
[[nodiscard]] inline bool ReadRawLine(QIODevice& input, RawLine& line)
{
    line = RawLine{};
    if (input.atEnd())
        return false;
    line = ReadBoundedLine(input, kMaxLineBytes);
    return true;
}

}  // namespace kav::datashift

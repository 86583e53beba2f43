#pragma once
// Text helpers of the logs: code-page text with replacement and appending a
// line to a file.

#include <QByteArray>
#include <QString>

namespace kav {

// The text in code page 932; a character outside it becomes "?".
[[nodiscard]] QByteArray AnsiTextWithReplacement(const QString& text);

// Appends the bytes to the file (created when missing) as one record; false
// on any error, and a record cut short (a full disk) is taken back.
[[nodiscard]] bool AppendToFile(const QString& path, const QByteArray& bytes);

}  // namespace kav

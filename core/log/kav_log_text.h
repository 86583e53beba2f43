#pragma once
// Text helpers of the logs: code-page text with replacement and appending a
// line to a file.

#include <QByteArray>
#include <QString>

namespace kav {

// The text in code page 932; a character outside it becomes "?".
[[nodiscard]] QByteArray AnsiTextWithReplacement(const QString& text);

// Appends the bytes to the file (created when missing); false on any error.
[[nodiscard]] bool AppendToFile(const QString& path, const QByteArray& bytes);

}  // namespace kav

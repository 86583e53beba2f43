#pragma once
// The head of a file that an input line names: opened without blocking, only
// a regular file is read, and never more than the caller needs.

#include <QByteArray>
#include <QString>

namespace kav::datashift {

enum class FileHead {
    Missing,  // nothing of that name
    Failed,   // not a regular file (a FIFO, a device, a folder), or it cannot be opened or read
    Read,
};

// Reads at most maxBytes from the start of the file at path into head.
[[nodiscard]] FileHead ReadFileHead(const QString& path, qint64 maxBytes, QByteArray& head);

}  // namespace kav::datashift

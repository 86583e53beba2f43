#pragma once
// Opening a file that a stored path or an input names: without waiting for a
// FIFO's writer or a device, and only when what was opened is a regular file,
// so a path that changed after it was checked never holds the program.

#include <QFile>
#include <QString>

namespace kav::platform {

enum class RegularFile {
    Opened,
    Missing,  // nothing of that name
    Refused,  // no regular file (a FIFO, a device, a folder, with noFollow a link), or it cannot be opened
};

enum class LinkPolicy { Follow, NoFollow };

// Opens path for reading into file (which owns the descriptor afterwards).
[[nodiscard]] RegularFile OpenRegularFile(const QString& path, QFile& file, LinkPolicy links = LinkPolicy::Follow);

}  // namespace kav::platform

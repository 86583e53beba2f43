#pragma once
// One program at a time works on a database file: the program that opens a
// file holds it until it opens another or lets it go, and another program
// that opens the same file, by whatever path, is refused. The hold is a lock
// on the file's identity (device and inode) in the runtime folder; the
// kernel drops it when its holder ends, also after a crash.

#include <QString>

namespace kav {

// Holds the file at path: the hold this program has on it already stays, a
// hold on another file is let go. 0, or 9 with the in-use message (another
// program holds the file) or the access message.
[[nodiscard]] int HoldDbFile(const QString& path, QString& message);
// Lets go of the file held, if any.
void ReleaseDbFile();

}  // namespace kav

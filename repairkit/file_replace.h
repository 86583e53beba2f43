#pragma once
// Replacing an installed program file by a newer copy while keeping a dated
// backup, so that the installation never ends up without a program: the copy
// is made beside the target first, and any failing step moves the backup back.

#include <sys/stat.h>
#include <QString>
#include <optional>

namespace kav::repairkit {

// The file operations of a replacement, handed in so tests can make one fail.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Copies `from` to `to`, which must not exist yet; the copy keeps the
    // source's permission bits and last-write time. On failure nothing is
    // left at `to`.
    [[nodiscard]] virtual bool CopyNew(const QString& from, const QString& to, QString* error);
    // Renames, failing (never overwriting) when `to` exists.
    [[nodiscard]] virtual bool RenameNoReplace(const QString& from, const QString& to, QString* error);
};

// Last-write time of a file (links followed), as an absolute instant.
[[nodiscard]] std::optional<timespec> LastWriteTime(const QString& path, QString* error);
// The name of the backup of `target` made with `suffix` (the date): the
// target's name with the suffix, or, when a backup of that day is there
// already, with "_2", "_3" ... after it, so that no earlier backup is lost.
[[nodiscard]] QString FreeBackupName(const QString& target, const QString& suffix);
// True when a is later than b.
bool IsLater(const timespec& a, const timespec& b);

// Moves `target` to `backup` and puts a copy of `source` in its place. The
// copy is complete before the target is touched; when the copy cannot be put
// in place the target is moved back. A taken backup name is a failure.
[[nodiscard]] bool ReplaceWithBackup(FileOps& ops, const QString& source, const QString& target, const QString& backup,
                                     QString* error);

}  // namespace kav::repairkit

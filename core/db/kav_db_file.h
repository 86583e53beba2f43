#pragma once
// Creating and opening a .kvdb database file at the current database path.

#include "core/result/kav_message.h"
#include "core/state/kav_records.h"

#include <QString>

#include <memory>

namespace kav::platform {
class LockFile;
}

namespace kav {

// Creates the database: the device key, the file's settings, the twelve data
// tables, the settings row, the device check value, the version row, the id
// counters and the indexes, in this order. The file is built under a
// temporary name in the same folder and renamed to the database path only
// when every step succeeded, so a failed creation leaves nothing behind; an
// existing file is never replaced. 0, 1 (the QDV failed, see result) or 9.
// The settings block is stored with settingsStoredSize bytes.
[[nodiscard]] int CreateNewDB(TKavResult& result, const TKavVersionRow& version, QString& message,
                              int settingsStoredSize = kSettingsBlockSize);

// A new database file under a fresh temporary name beside its target, made
// empty and locked for as long as this object lives, so that whoever finds
// such a file can tell one being built from one a killed run left. Unless
// MoveToTarget gave it the target's name, it is removed with its journal at
// the end.
class NewDbFile {
public:
    explicit NewDbFile(QString target);
    ~NewDbFile();
    NewDbFile(const NewDbFile&) = delete;
    NewDbFile& operator=(const NewDbFile&) = delete;

    // False when the file could not be made.
    [[nodiscard]] bool IsMade() const;
    [[nodiscard]] const QString& Path() const { return m_path; }
    // Gives the file the target's name, never over an existing file: false
    // (errno EEXIST) when a file of that name is there.
    [[nodiscard]] bool MoveToTarget();

private:
    QString m_target;
    QString m_path;
    std::unique_ptr<platform::LockFile> m_lock;
    bool m_moved = false;
};

// Removes the files of new databases of target's name that nobody builds any
// more (a killed creation's), with their journals; those being built stay.
// False with the path of one that cannot be removed.
[[nodiscard]] bool RemoveAbandonedNewDbFiles(const QString& target, QString& stays);

// Creates the database as CreateNewDB does, in the empty file at the current
// database path that the caller made for it (a NewDbFile), and holds it.
[[nodiscard]] int BuildNewDB(TKavResult& result, const TKavVersionRow& version, QString& message,
                             int settingsStoredSize);

// Opens the database: the device key, the check against the stored value
// (2 for a database of another QDV, before anything else is read), the
// version, the id counters and the settings. 0, 1, 2 or 9.
[[nodiscard]] int OpenDB(TKavResult& result, TKavVersionRow& version, QString& message);

}  // namespace kav

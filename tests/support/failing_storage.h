#pragma once
// Storage that fails on purpose, as SQLite's own test suite makes it fail: a
// VFS of the tests' own, registered over the default one for the life of the
// object, that hands every call to the real default VFS and counts the
// writes and syncs of database files, rollback journals and WAL files. Armed,
// it makes the n-th of those (counted from the arming) fail with a full disk
// or an I/O error, and every later one too until it is disarmed (a full disk
// stays full). Connections opened before the object existed keep the real VFS.
//
//     FailingStorage storage;
//     RunCleanCommand();                     // how many writes does it make?
//     const int writes = storage.Count();
//     storage.FailAt(writes / 2, SQLITE_FULL);
//     RunCommand();                          // fails half-way
//     storage.Disarm();

#include <sqlite3.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace kav::test {

class FailingStorage {
public:
    FailingStorage();
    ~FailingStorage();
    FailingStorage(const FailingStorage&) = delete;
    FailingStorage& operator=(const FailingStorage&) = delete;

    // Writes and syncs since the object was made or last armed, disarmed or reset.
    int Count() const;
    void ResetCount();
    // The same calls in order, 'W' a write and 'S' a sync. With a rollback
    // journal a transaction syncs first at its commit: the writes before the
    // first sync are those of its statements (the original pages journaled).
    const std::string& Operations() const;
    // Where a run is worth failing, from the operations counted (n from 1):
    // every write before the first sync (the statements of the first
    // transaction, line by line), and around every sync the write before
    // it, the sync and the write after it (each commit, and the first
    // statement of the next transaction).
    std::vector<int> FailurePoints() const;
    // The n-th write or sync from now (n from 1) and every one after it fail:
    // SQLITE_FULL, or an I/O error (SQLITE_IOERR_WRITE / SQLITE_IOERR_FSYNC)
    // for SQLITE_IOERR. transient: only the n-th fails.
    void FailAt(int n, int code, bool transient = false);
    void Disarm();
    // How many calls were failed since the last arming.
    int Failures() const;
    // From now on SQLite's own writes (every file it opens) go with the
    // process's file-size limit lifted, so that a limit set for plain files
    // (tests/support/plain_file_limit.h) leaves the database working.
    void ExemptFromFileSizeLimit();

    // The table of a command under failing storage, over the failure points
    // of the clean run just counted, with a full disk and with an I/O error:
    // prepare puts the world back, run is the command with the storage armed,
    // check looks at what it left with the storage working again.
    void ForEachFailure(const std::function<void()>& prepare, const std::function<void()>& run,
                        const std::function<void()>& check);
};

// Adds count users to the user table of the database at path, named prefix,
// a four-digit number and "z", waiting for a remote update (key status 2,
// state 99) so that no list offers them, with the user block of the first
// user that has one: names a run's users fall between, so that each of them
// journals pages of its own before the commit.
[[nodiscard]] bool SeedUsers(const QString& path, const QString& prefix, int count);
// "PRAGMA integrity_check" of the database at path says "ok".
[[nodiscard]] bool DatabaseIntact(const QString& path);

}  // namespace kav::test

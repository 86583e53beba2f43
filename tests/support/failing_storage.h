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

#include <string>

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
    // The n-th write or sync from now (n from 1) and every one after it fail:
    // SQLITE_FULL, or an I/O error (SQLITE_IOERR_WRITE / SQLITE_IOERR_FSYNC)
    // for SQLITE_IOERR. transient: only the n-th fails.
    void FailAt(int n, int code, bool transient = false);
    void Disarm();
    // How many calls were failed since the last arming.
    int Failures() const;
};

}  // namespace kav::test

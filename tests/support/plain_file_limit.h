#pragma once
// Plain files that fail on purpose, as tests/support/failing_storage makes
// SQLite's fail: while limited, a write at or past byte n of any plain file
// of this process fails with EFBIG, and a write across it keeps the bytes
// below n, as a disk that fills part way through does (the soft
// RLIMIT_FSIZE of tests/support/file_size_limit.h, SIGXFSZ ignored). Qt's
// buffered writes then fail at their flush, as they do on a full disk.
// SQLite's files are exempt: the object keeps a
// FailingStorage, disarmed, whose VFS lifts the limit around each of SQLite's
// writes, so that the register is written as usual beside the failing files.
// Connections opened before the object existed are not exempt: make it
// before the window opens its database.
// Set in this process around the command, not in a forked child: the
// commands run in the test's Qt window, and a child forked from a threaded
// Qt process cannot safely go on running Qt. A small tmpfs would need root.
//
//     PlainFileLimit limit;
//     ... open the window, run the command once: the file has size bytes
//     limit.ForEachCut(size, prepare, run, check);

#include "tests/support/failing_storage.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kav::test {

class PlainFileLimit {
public:
    PlainFileLimit();
    ~PlainFileLimit();
    PlainFileLimit(const PlainFileLimit&) = delete;
    PlainFileLimit& operator=(const PlainFileLimit&) = delete;

    // Writes at or past byte bytes of a plain file fail from now on.
    void Limit(qint64 bytes);
    void Lift();

    // Where a file of size bytes is worth cutting: its first byte, its middle and its last byte.
    static std::vector<qint64> CutPoints(qint64 size);
    // The table of a command under a filling disk, over the cut points of a
    // file of size bytes: prepare puts the world back, run is the command
    // with the limit set, check looks at what it left with the space back.
    // For an append, end gives where the file ends after prepare: the cut
    // points count from there.
    void ForEachCut(qint64 size, const std::function<void()>& prepare, const std::function<void()>& run,
                    const std::function<void()>& check, const std::function<qint64()>& end = nullptr);

private:
    FailingStorage m_storage;
    std::optional<ScopedFileSizeLimit> m_limit;
};

// The file at path holds one of the contents whole, or is absent when
// absentAllowed: what a writer may leave after a failure. The message names what it holds instead.
[[nodiscard]] testing::AssertionResult WholeOrAbsent(const QString& path, const std::vector<QByteArray>& contents,
                                                     bool absentAllowed);

}  // namespace kav::test

#pragma once
// An advisory lock (flock) on a file that exists only to be locked. The
// kernel drops the lock when the descriptor closes, also after a crash, so a
// lock never outlives its holder.

#include <QByteArray>
#include <QString>

namespace kav::platform {

class LockFile {
public:
    enum class Mode { Wait, TryOnce };
    enum class State { Locked, Busy, Failed };

    // Keep: the file stays when the lock is let go (a name others probe).
    // Remove: the holder removes it on letting go, so that locks of many
    // names leave no files; a locker that finds it removed under its lock
    // takes the lock on the new file instead.
    enum class Cleanup { Keep, Remove };

    // Creates the file when missing (never follows a symbolic link) and takes
    // an exclusive lock on it.
    LockFile(const QString& path, Mode mode, Cleanup cleanup = Cleanup::Keep);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    State GetState() const { return m_state; }
    bool IsLocked() const { return m_state == State::Locked; }
    // Why the lock could not be taken (empty when locked or busy).
    const QString& ErrorText() const { return m_error; }

private:
    int m_fd = -1;
    QByteArray m_removePath;  // set while locked with Cleanup::Remove
    State m_state = State::Failed;
    QString m_error;
};

}  // namespace kav::platform

#pragma once
// Named mutexes between processes of one user: an exclusive flock on
// $XDG_RUNTIME_DIR/<name>.lock (or /tmp/<name>.lock). The holder keeps it for
// the life of the object; the kernel releases it when the process ends, also
// after a crash, so no stale lock is left behind.

#include <QString>
#include <memory>

namespace kav::platform {

class LockFile;

// $XDG_RUNTIME_DIR when set to an existing folder, else /tmp.
QString RuntimeDir();

enum class MutexState {
    Created,        // this object holds the mutex
    AlreadyExists,  // another holder has it
    Failed,         // it could not be made (bad name, no access)
};

class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    MutexState State() const { return m_state; }
    bool IsHeld() const { return m_state == MutexState::Created; }
    // Why the mutex could not be made (empty unless Failed).
    const QString& ErrorText() const { return m_error; }

    static QString LockPath(const QString& name);

private:
    std::unique_ptr<LockFile> m_lock;
    MutexState m_state = MutexState::Failed;
    QString m_error;
};

// Makes the mutex and lets it go at once: tells whether someone holds it.
[[nodiscard]] MutexState ProbeNamedMutex(const QString& name);

}  // namespace kav::platform

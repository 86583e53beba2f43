#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kav::platform {

namespace {

// Whether the descriptor still is the file that path names.
bool StillNamed(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

LockFile::LockFile(const QString& path, Mode mode, Cleanup cleanup)
{
    const QByteArray native = path.toLocal8Bit();
    for (;;) {
        // Read-only is enough for flock and lets other accounts open a shared lock file.
        m_fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const int op = LOCK_EX | (mode == Mode::TryOnce ? LOCK_NB : 0);
        int rc;
        do {
            rc = ::flock(m_fd, op);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0 && cleanup == Cleanup::Remove && !StillNamed(m_fd, native)) {
            // Its holder removed the file before letting go: lock the new one.
            ::close(m_fd);
            continue;
        }
        if (rc == 0) {
            m_state = State::Locked;
            if (cleanup == Cleanup::Remove) {
                m_removePath = native;
            }
        } else if (errno == EWOULDBLOCK) {
            m_state = State::Busy;
        } else {
            m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (m_state != State::Locked) {
            ::close(m_fd);
            m_fd = -1;
        }
        return;
    }
}

LockFile::~LockFile()
{
    if (m_fd >= 0) {
        if (!m_removePath.isEmpty()) {
            ::unlink(m_removePath.constData());  // while still locked: no one holds the name meanwhile
        }
        ::close(m_fd);  // releases the lock
    }
}

}  // namespace kav::platform

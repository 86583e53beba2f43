#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kav::platform {

LockFile::LockFile(const QString& path, Mode mode)
{
    const QByteArray native = path.toLocal8Bit();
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
    if (rc == 0) {
        m_state = State::Locked;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (m_state != State::Locked) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LockFile::~LockFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the lock
    }
}

}  // namespace kav::platform

#include "datashift/file_head.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kav::datashift {

namespace {

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

FileHead ReadFileHead(const QString& path, qint64 maxBytes, QByteArray& head)
{
    head.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileHead::Missing : FileHead::Failed;
    if (!S_ISREG(info.st_mode))
        return FileHead::Failed;
    // Without blocking: a FIFO put in place after the test above must not
    // hold the run; what was opened is tested again.
    const FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileHead::Failed;
    head.resize(maxBytes);
    qint64 got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd.Get(), head.data() + got, size_t(maxBytes - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            head.clear();
            return FileHead::Failed;
        }
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(got);
    return FileHead::Read;
}

}  // namespace kav::datashift

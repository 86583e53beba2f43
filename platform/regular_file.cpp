#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kav::platform {

RegularFile OpenRegularFile(const QString& path, QFile& file, LinkPolicy links)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == LinkPolicy::NoFollow ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? RegularFile::Missing : RegularFile::Refused;
    }
    struct stat info {};
    // What was opened is tested, not the path: it may have changed since.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFile::Refused;
    }
    return RegularFile::Opened;
}

}  // namespace kav::platform

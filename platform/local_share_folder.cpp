#include "platform/local_share_folder.h"

#include "platform/regular_file.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kav::platform {
namespace {

uint32_t FromErrno(int error, bool isFolder)
{
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return isFolder ? share_status::kPathNotFound : share_status::kFileNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
            return share_status::kAccessDenied;
        default:
            return share_status::kGenFailure;
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

LocalShareFolder::LocalShareFolder(const QString& path) : m_path(WithoutTrailingDelimiter(path)) {}

uint32_t LocalShareFolder::Connect(const QString&, const QString&)
{
    struct stat st {};
    if (m_path.isEmpty() || stat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return share_status::kBadNetName;
    }
    m_connected = true;
    return share_status::kOk;
}

uint32_t LocalShareFolder::List(std::vector<ShareEntry>& entries)
{
    entries.clear();
    const std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(m_path).constData()));
    if (!dir) {
        return FromErrno(errno, true);
    }
    const int fd = dirfd(dir.get());
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
            continue;
        }
        struct stat st {};
        ShareEntry item{name, 0, false};
        // The entry itself: a link is listed as what it is, never as what it points to.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.folder = S_ISDIR(st.st_mode);
            item.regular = S_ISREG(st.st_mode);
            item.size = qint64(st.st_size);
        } else {
            // Gone since it was listed: nothing to read there.
            item.regular = false;
            item.size = -1;
        }
        entries.push_back(item);
        errno = 0;
    }
    return errno == 0 ? share_status::kOk : FromErrno(errno, true);
}

uint32_t LocalShareFolder::Read(const QString& name, qint64 maxSize, QByteArray& data)
{
    data.clear();
    if (!IsPlainFileName(name)) {
        return share_status::kInvalidParameter;
    }
    // Opened without following a link and without waiting for a FIFO's
    // writer; only a regular file is read.
    QFile file;
    switch (OpenRegularFile(m_path + u'/' + name, file, LinkPolicy::NoFollow)) {
        case RegularFile::Missing:
            return share_status::kFileNotFound;
        case RegularFile::Refused:
            return share_status::kAccessDenied;
        case RegularFile::Opened:
            break;
    }
    data = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError || data.size() > maxSize) {
        data.clear();
        return share_status::kGenFailure;
    }
    return share_status::kOk;
}

uint32_t LocalShareFolder::Remove(const QString& name)
{
    if (!IsPlainFileName(name)) {
        return share_status::kInvalidParameter;
    }
    if (unlink(QFile::encodeName(m_path + u'/' + name).constData()) != 0) {
        return FromErrno(errno, false);
    }
    return share_status::kOk;
}

uint32_t LocalShareFolder::Rename(const QString& from, const QString& to)
{
    if (!IsPlainFileName(from) || !IsPlainFileName(to)) {
        return share_status::kInvalidParameter;
    }
    if (renameat2(AT_FDCWD, QFile::encodeName(m_path + u'/' + from).constData(), AT_FDCWD,
                  QFile::encodeName(m_path + u'/' + to).constData(), RENAME_NOREPLACE) != 0) {
        return FromErrno(errno, false);
    }
    return share_status::kOk;
}

uint32_t LocalShareFolder::Disconnect()
{
    if (!m_connected) {
        return share_status::kNotConnected;
    }
    m_connected = false;
    return share_status::kOk;
}

}  // namespace kav::platform

#include "platform/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kav::platform {

namespace {

// Pieces are gathered up to this size before they go to the file.
constexpr qsizetype kWriterBuffer = 64 * 1024;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Writes every byte or fails; a short write is continued, so that only a
// real error (a full disk, a file size limit) ends it.
bool WriteAll(int fd, const char* data, qsizetype size, QString* error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int code = written < 0 ? errno : ENOSPC;
            if (error) {
                *error = ErrnoText(code);
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Creates path, which must not exist; *code gets errno when that fails.
int OpenNew(const QString& path, FileAccess access, QString* error, int* code = nullptr)
{
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        const int failure = errno;
        if (code) {
            *code = failure;
        }
        if (error) {
            *error = QStringLiteral("%1: %2").arg(path, ErrnoText(failure));
        }
    }
    return fd;
}

// Syncs and closes fd; false when either fails (a late write error of a
// network or full file system shows here).
bool SyncAndClose(int fd, QString* error)
{
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        if (error) {
            *error = ErrnoText(synced ? errno : syncError);
        }
        return false;
    }
    return true;
}


// "<name>.XXXXXX" beside the target: the pattern the registry clears when a
// killed writer left one behind.
QString TemporaryName(const QString& target)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + QLatin1Char('.');
    for (int i = 0; i < 6; ++i) {
        name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
    }
    return name;
}

// The file a write to path replaces: a link is followed, as QFile would.
QString ResolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

}  // namespace

bool WriteWholeFile(const QString& path, const QByteArray& content, FileAccess access, QString* error)
{
    WholeFileWriter writer(path, access);
    const bool written = writer.Open() && writer.Write(content) && writer.Commit();
    if (!written && error) {
        *error = writer.ErrorString();
    }
    return written;
}

bool WriteNewFile(const QString& path, const QByteArray& content, FileAccess access, QString* error)
{
    const int fd = OpenNew(path, access, error);
    if (fd < 0) {
        return false;
    }
    QString reason;
    bool written = WriteAll(fd, content.constData(), content.size(), &reason);
    if (written) {
        written = SyncAndClose(fd, &reason);
    } else {
        ::close(fd);
    }
    if (!written) {
        ::unlink(Native(path).constData());
        if (error) {
            *error = QStringLiteral("%1: %2").arg(path, reason);
        }
        return false;
    }
    return true;
}

void SyncFolderOf(const QString& path)
{
    const int fd = ::open(Native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Not every file system syncs a folder; the rename itself is done.
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool RenameFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(Native(from).constData(), Native(to).constData()) != 0) {
        if (error) {
            *error = QStringLiteral("%1: %2").arg(to, ErrnoText(errno));
        }
        return false;
    }
    return true;
}

bool RenameDurably(const QString& from, const QString& to, QString* error)
{
    if (!RenameFile(from, to, error)) {
        return false;
    }
    SyncFolderOf(to);
    return true;
}

WholeFileWriter::WholeFileWriter(QString path, FileAccess access)
    : m_path(std::move(path)), m_access(access)
{
}

WholeFileWriter::~WholeFileWriter()
{
    Cancel();
}

bool WholeFileWriter::Fail(const QString& what)
{
    m_failed = true;
    if (m_error.isEmpty()) {
        m_error = QStringLiteral("%1: %2").arg(m_path, what);
    }
    return false;
}

bool WholeFileWriter::Open()
{
    Cancel();
    m_failed = false;
    m_error.clear();
    // Looked at now: what holds the name may have changed since the writer was made.
    m_target = ResolvedTarget(m_path);
    QString reason;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = TemporaryName(m_target);
        int code = 0;
        m_fd = OpenNew(m_temporary, m_access, &reason, &code);
        if (m_fd < 0 && code != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return Fail(reason);
    }
    struct stat former {};
    // A replaced file keeps who may read it; an owner-only file stays so whatever it replaces.
    if (m_access == FileAccess::Usual && ::stat(Native(m_target).constData(), &former) == 0 &&
        S_ISREG(former.st_mode) && ::fchmod(m_fd, former.st_mode & 07777) != 0) {
        Fail(ErrnoText(errno));
        Cancel();
        return false;
    }
    return true;
}

bool WholeFileWriter::Write(const QByteArray& bytes)
{
    if (m_failed || m_fd < 0) {
        return Fail(QStringLiteral("not open"));
    }
    m_buffer += bytes;
    return m_buffer.size() < kWriterBuffer || Flush();
}

bool WholeFileWriter::Flush()
{
    if (m_failed || m_fd < 0) {
        return Fail(QStringLiteral("not open"));
    }
    QString reason;
    const bool written = WriteAll(m_fd, m_buffer.constData(), m_buffer.size(), &reason);
    m_buffer.clear();
    return written || Fail(reason);
}

bool WholeFileWriter::Commit()
{
    if (!Flush()) {
        Cancel();
        return false;
    }
    QString reason;
    const int fd = std::exchange(m_fd, -1);
    if (!SyncAndClose(fd, &reason) || !RenameDurably(m_temporary, m_target, &reason)) {
        Fail(reason);
        Cancel();
        return false;
    }
    m_temporary.clear();
    return true;
}

void WholeFileWriter::Cancel()
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(Native(std::exchange(m_temporary, QString())).constData());
    }
    m_buffer.clear();
}

bool AppendRecord(int fd, const QByteArray& bytes)
{
    struct stat before {};
    if (fd < 0 || ::fstat(fd, &before) != 0) {
        return false;
    }
    if (WriteAll(fd, bytes.constData(), bytes.size(), nullptr)) {
        return true;
    }
    // What reached the file of this record goes again (and, for a
    // descriptor that does not append, the next record starts there).
    (void)::ftruncate(fd, before.st_size);
    (void)::lseek(fd, before.st_size, SEEK_SET);
    return false;
}

bool AppendRecordToFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const bool appended = AppendRecord(fd, bytes);
    return ::close(fd) == 0 && appended;
}

}  // namespace kav::platform

#include "repairkit/file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

namespace kav::repairkit {
namespace {

QString Native(const QString& path)
{
    return QString::fromLocal8Bit(QFile::encodeName(path));
}

// The reason of a failed file operation, in the tool's language: the
// system's own texts follow the machine's locale.
QString ErrnoText(int err)
{
    static const struct {
        int err;
        const char* text;
    } kTexts[] = {
        {ENOSPC, "ディスクの空き容量が不足しています。"},
        {EDQUOT, "ディスクの使用量の上限を超えています。"},
        {EFBIG, "ファイルが大きすぎます。"},
        {EEXIST, "同じ名前のファイルが既に存在します。"},
        {ENOENT, "ファイルまたはフォルダーが見つかりません。"},
        {EACCES, "アクセスが拒否されました。"},
        {EPERM, "アクセスが拒否されました。"},
        {EROFS, "書き込みできないドライブです。"},
        {ETXTBSY, "ファイルは使用中です。"},
        {EBUSY, "ファイルは使用中です。"},
        {EISDIR, "フォルダーです。"},
        {ENOTDIR, "パスの途中がフォルダーではありません。"},
        {ENAMETOOLONG, "ファイル名が長すぎます。"},
        {EIO, "入出力エラーが発生しました。"},
    };
    for (const auto& known : kTexts) {
        if (known.err == err) {
            return QString::fromUtf8(known.text);
        }
    }
    return QStringLiteral("システムエラー %1 が発生しました。").arg(err);
}

bool Fail(QString* error, const QString& what, int err)
{
    if (error) {
        *error = what + ErrnoText(err);
    }
    return false;
}

// Owns a file descriptor.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, reporting a failure of the final write-back.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAllBytes(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes a finished rename survive a power cut.
void SyncFolderOf(const QString& path)
{
    Fd dir(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) {
        ::fsync(dir.Get());
    }
}

}  // namespace

bool FileOps::CopyNew(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
        return Fail(error, QStringLiteral("「%1」を読み込めません。").arg(Native(from)), errno);
    }
    Fd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        return Fail(error, QStringLiteral("「%1」を作成できません。").arg(Native(to)), errno);
    }
    auto failAndRemove = [&](const QString& what) {
        const int err = errno;
        ::unlink(dst.constData());
        return Fail(error, what, err);
    };
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buf, sizeof buf);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failAndRemove(QStringLiteral("「%1」を読み込めません。").arg(Native(from)));
        }
        if (!WriteAllBytes(out.Get(), buf, n)) {
            return failAndRemove(QStringLiteral("「%1」に書き込めません。").arg(Native(to)));
        }
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.Get(), st.st_mode & 07777) != 0 || ::futimens(out.Get(), times) != 0 || ::fsync(out.Get()) != 0 ||
        !out.Close()) {
        return failAndRemove(QStringLiteral("「%1」の書き込みを完了できません。").arg(Native(to)));
    }
    return true;
}

bool FileOps::RenameNoReplace(const QString& from, const QString& to, QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot rename without replacing: a hard link refuses a taken name as well.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return true;
        }
    }
    return Fail(error, QStringLiteral("「%1」の名前を「%2」に変更できません。").arg(Native(from), Native(to)), errno);
}

std::optional<timespec> LastWriteTime(const QString& path, QString* error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        Fail(error, QStringLiteral("「%1」の更新日時を取得できません。").arg(Native(path)), errno);
        return std::nullopt;
    }
    return st.st_mtim;
}

QString FreeBackupName(const QString& target, const QString& suffix)
{
    // A link, even one that points nowhere, takes its name.
    const auto taken = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
    };
    QString name = target + suffix;
    for (int n = 2; taken(name); ++n) {
        name = target + suffix + u'_' + QString::number(n);
    }
    return name;
}

bool IsLater(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool ReplaceWithBackup(FileOps& ops, const QString& source, const QString& target, const QString& backup,
                       QString* error)
{
    const QString temp =
        target + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(".tmp");
    if (!ops.CopyNew(source, temp, error)) {
        QFile::remove(temp);  // whatever a failing copy left behind
        return false;
    }
    if (!ops.RenameNoReplace(target, backup, error)) {
        QFile::remove(temp);
        return false;
    }
    if (!ops.RenameNoReplace(temp, target, error)) {
        QString ignored;
        if (!ops.RenameNoReplace(backup, target, &ignored)) {
            if (error) {
                *error += QStringLiteral("（元のプログラムは「%1」に残っています。）").arg(Native(backup));
            }
        }
        QFile::remove(temp);
        return false;
    }
    SyncFolderOf(target);
    return true;
}

}  // namespace kav::repairkit

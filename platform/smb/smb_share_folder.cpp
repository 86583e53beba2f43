#include "platform/smb/smb_share_folder.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <libsmbclient.h>

namespace kav::platform {
namespace {

// File attributes of the listing.
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrDevice = 0x40;
constexpr uint32_t kAttrReparsePoint = 0x400;

// Copies text into a buffer of the library, always terminated.
void CopyOut(const QByteArray& text, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return;
    }
    const int count = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.constData(), static_cast<size_t>(count));
    buffer[count] = '\0';
}

void WipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        volatile char* data = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            data[i] = 0;
        }
    }
    bytes.clear();
}

// The library keeps process-wide state and is not built for threads here: the
// connection runs on a worker thread, the other calls on the GUI thread, and a
// worker that outlived the window's wait may still be inside it. One call at
// a time, across every folder object.
std::recursive_mutex& LibraryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

QByteArray SmbUrlOf(const QString& path)
{
    QString rest;
    QString host;
    if (path.startsWith(QStringLiteral("smb://"), Qt::CaseInsensitive)) {
        rest = path.mid(6);
    } else if (path.startsWith(QStringLiteral("\\\\"))) {
        rest = path.mid(2);
    } else {
        return {};
    }
    QStringList parts = rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        return {};
    }
    // The server keeps its ":port"; every other part is encoded whole.
    QByteArray url = "smb://" + QUrl::toPercentEncoding(parts.takeFirst(), ":[]");
    for (const QString& part : parts) {
        url += '/' + QUrl::toPercentEncoding(part);
    }
    return url;
}

uint32_t SmbStatusOfErrno(int error, bool connecting)
{
    switch (error) {
        case 0:
            return share_status::kOk;
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
            return share_status::kBadNetPath;
        case ETIMEDOUT:
            return connecting ? share_status::kBadNetPath : share_status::kSemTimeout;
        case EACCES:
        case EPERM:
            return connecting ? share_status::kLogonFailure : share_status::kAccessDenied;
        case ENOENT:
        case ENODEV:
        case ENOTDIR:
            return connecting ? share_status::kBadNetName : share_status::kFileNotFound;
        case EINVAL:
            // The URL is built here and valid: while connecting, the library
            // says so of a server name that does not resolve.
            return connecting ? share_status::kBadNetPath : share_status::kInvalidParameter;
        default:
            return share_status::kGenFailure;
    }
}

SmbShareFolder::SmbShareFolder(const QString& path, int timeoutMs)
    : m_path(WithoutTrailingDelimiter(path)), m_url(SmbUrlOf(m_path)), m_timeoutMs(timeoutMs)
{
}

SmbShareFolder::~SmbShareFolder()
{
    (void)Disconnect();
}

void SmbShareFolder::Authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize,
                                  char* user, int userSize, char* password, int passwordSize)
{
    const auto* self = static_cast<const SmbShareFolder*>(smbc_getOptionUserData(context));
    if (self == nullptr) {
        return;
    }
    if (!self->m_domain.isEmpty()) {
        CopyOut(self->m_domain, workgroup, workgroupSize);
    }
    CopyOut(self->m_user, user, userSize);
    CopyOut(self->m_password, password, passwordSize);
}

uint32_t SmbShareFolder::Connect(const QString& user, const QString& password)
{
    const std::lock_guard lock(LibraryMutex());
    if (m_url.isEmpty()) {
        return share_status::kInvalidParameter;
    }
    (void)Disconnect();
    // "DOMAIN\user" names the account's domain, as on Windows.
    const qsizetype slash = user.indexOf(u'\\');
    m_domain = slash > 0 ? user.left(slash).toUtf8() : QByteArray();
    m_user = (slash > 0 ? user.mid(slash + 1) : user).toUtf8();
    m_password = password.toUtf8();

    m_context = smbc_new_context();
    if (m_context == nullptr) {
        Wipe();
        return share_status::kGenFailure;
    }
    smbc_setOptionUserData(m_context, this);
    smbc_setFunctionAuthDataWithContext(m_context, &SmbShareFolder::Authenticate);
    smbc_setTimeout(m_context, m_timeoutMs);
    smbc_setDebug(m_context, 0);
    // A refused login must stay refused, never become a guest session.
    smbc_setOptionNoAutoAnonymousLogin(m_context, 1);
    smbc_setOptionUseCCache(m_context, 0);
    if (smbc_init_context(m_context) == nullptr) {
        const int error = errno;
        smbc_free_context(m_context, 1);
        m_context = nullptr;
        Wipe();
        return error == 0 ? share_status::kGenFailure : SmbStatusOfErrno(error, true);
    }
    // Opening the folder logs on and checks the share and the folder at once.
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(m_context)(m_context, m_url.constData());
    if (dir == nullptr) {
        const int error = errno;
        (void)Disconnect();
        return error == 0 ? share_status::kGenFailure : SmbStatusOfErrno(error, true);
    }
    smbc_getFunctionClosedir(m_context)(m_context, dir);
    return share_status::kOk;
}

uint32_t SmbShareFolder::List(std::vector<ShareEntry>& entries)
{
    const std::lock_guard lock(LibraryMutex());
    entries.clear();
    if (m_context == nullptr) {
        return share_status::kNotConnected;
    }
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(m_context)(m_context, m_url.constData());
    if (dir == nullptr) {
        return SmbStatusOfErrno(errno == 0 ? EIO : errno, false);
    }
    // The "plus" listing carries each file's size with its name.
    while (const libsmb_file_info* entry = smbc_getFunctionReaddirPlus(m_context)(m_context, dir)) {
        const QString name = QString::fromUtf8(entry->name);
        if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
            continue;
        }
        ShareEntry item;
        item.name = name;
        item.folder = (entry->attrs & kAttrDirectory) != 0;
        // A link (a reparse point) or a device the server shows is not a file of the folder.
        item.regular = (entry->attrs & (kAttrDirectory | kAttrDevice | kAttrReparsePoint)) == 0;
        item.size = item.folder ? 0 : static_cast<qint64>(entry->size);
        entries.push_back(std::move(item));
    }
    smbc_getFunctionClosedir(m_context)(m_context, dir);
    return share_status::kOk;
}

uint32_t SmbShareFolder::Read(const QString& name, qint64 maxSize, QByteArray& data)
{
    const std::lock_guard lock(LibraryMutex());
    data.clear();
    if (!IsPlainFileName(name)) {
        return share_status::kInvalidParameter;
    }
    if (m_context == nullptr) {
        return share_status::kNotConnected;
    }
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(m_context)(m_context, FileUrl(name).constData(), O_RDONLY, 0);
    if (file == nullptr) {
        return SmbStatusOfErrno(errno == 0 ? EIO : errno, false);
    }
    uint32_t status = share_status::kOk;
    char buffer[4096];
    for (;;) {
        const ssize_t count = smbc_getFunctionRead(m_context)(m_context, file, buffer, sizeof buffer);
        if (count < 0) {
            status = SmbStatusOfErrno(errno == 0 ? EIO : errno, false);
            break;
        }
        if (count == 0) {
            break;
        }
        data.append(buffer, count);
        if (data.size() > maxSize) {
            status = share_status::kInvalidParameter;
            break;
        }
    }
    smbc_getFunctionClose(m_context)(m_context, file);
    if (status != share_status::kOk) {
        data.clear();
    }
    return status;
}

uint32_t SmbShareFolder::Remove(const QString& name)
{
    const std::lock_guard lock(LibraryMutex());
    if (!IsPlainFileName(name)) {
        return share_status::kInvalidParameter;
    }
    if (m_context == nullptr) {
        return share_status::kNotConnected;
    }
    errno = 0;
    if (smbc_getFunctionUnlink(m_context)(m_context, FileUrl(name).constData()) != 0) {
        return SmbStatusOfErrno(errno == 0 ? EIO : errno, false);
    }
    return share_status::kOk;
}

uint32_t SmbShareFolder::Rename(const QString& from, const QString& to)
{
    const std::lock_guard lock(LibraryMutex());
    if (!IsPlainFileName(from) || !IsPlainFileName(to)) {
        return share_status::kInvalidParameter;
    }
    if (m_context == nullptr) {
        return share_status::kNotConnected;
    }
    // The server's rename may replace a file: a name that is taken stays as it is.
    struct stat st {};
    errno = 0;
    if (smbc_getFunctionStat(m_context)(m_context, FileUrl(to).constData(), &st) == 0) {
        return share_status::kAccessDenied;
    }
    errno = 0;
    if (smbc_getFunctionRename(m_context)(m_context, FileUrl(from).constData(), m_context,
                                          FileUrl(to).constData()) != 0) {
        return SmbStatusOfErrno(errno == 0 ? EIO : errno, false);
    }
    return share_status::kOk;
}

uint32_t SmbShareFolder::Disconnect()
{
    const std::lock_guard lock(LibraryMutex());
    if (m_context == nullptr) {
        Wipe();
        return share_status::kNotConnected;
    }
    smbc_free_context(m_context, 1);
    m_context = nullptr;
    Wipe();
    return share_status::kOk;
}

QByteArray SmbShareFolder::FileUrl(const QString& name) const
{
    return m_url + '/' + QUrl::toPercentEncoding(name);
}

void SmbShareFolder::Wipe()
{
    WipeBytes(m_domain);
    WipeBytes(m_user);
    WipeBytes(m_password);
}

void InstallSmbShareFolder()
{
    SetNetworkShareMaker([](const QString& path) { return std::make_unique<SmbShareFolder>(path); });
}

}  // namespace kav::platform

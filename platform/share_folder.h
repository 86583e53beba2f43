#pragma once
// The check folder of the remote status check, reached through one interface
// whether it is a local (or already mounted) folder or a network share: connect
// with the share's credentials, list the files, read one, delete one,
// disconnect. Each call returns a status code of the Windows network and file
// calls (0 success), so that the callers' messages stay those of the system.
//
// Credentials are handed over in memory only. A folder object is used by one
// thread at a time: the connection may run on a worker thread, the other calls
// on the GUI thread after it has ended.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kav::platform {

// Status codes (the values of the Windows error codes of the same meaning).
namespace share_status {
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kBadNetPath = 53;   // the server cannot be reached
inline constexpr uint32_t kBadNetName = 67;   // no such share or folder
inline constexpr uint32_t kInvalidPassword = 86;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kSemTimeout = 121;  // the server did not answer in time
inline constexpr uint32_t kNoNetOrBadPath = 1203;
inline constexpr uint32_t kLogonFailure = 1326;
inline constexpr uint32_t kNotConnected = 2250;
}  // namespace share_status

struct ShareEntry {
    QString name;
    qint64 size = 0;
    bool folder = false;
    // A regular file of the folder itself; a link, a FIFO, a device or a
    // folder is none, whatever its name.
    bool regular = true;
};

class ShareFolder {
public:
    virtual ~ShareFolder() = default;
    // The folder as given, without a trailing path delimiter.
    virtual QString Path() const = 0;
    // Makes the folder reachable; a local folder only has to exist.
    [[nodiscard]] virtual uint32_t Connect(const QString& user, const QString& password) = 0;
    // Every entry of the folder (not recursive), sub-folders and entries that
    // are no regular files marked; a link is never followed.
    [[nodiscard]] virtual uint32_t List(std::vector<ShareEntry>& entries) = 0;
    // Reads a regular file of the folder, never through a link; more than
    // maxSize bytes is an error.
    [[nodiscard]] virtual uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) = 0;
    [[nodiscard]] virtual uint32_t Remove(const QString& name) = 0;
    // Gives a regular file of the folder another name in it; a name that is
    // taken already is not replaced.
    [[nodiscard]] virtual uint32_t Rename(const QString& from, const QString& to) = 0;
    // Ends the connection; kNotConnected when there was none.
    [[nodiscard]] virtual uint32_t Disconnect() = 0;
};

// The path without trailing delimiters ("\" and "/"); a root stays as it is.
[[nodiscard]] QString WithoutTrailingDelimiter(const QString& path);

// True for "\\server\share..." and "smb://server/share..." paths.
[[nodiscard]] bool IsNetworkSharePath(const QString& path);

// True when the name is one plain file name of the folder: not empty, no
// path delimiter, not "." or "..".
[[nodiscard]] bool IsPlainFileName(const QString& name);

// A folder object for the path: the network backend for share paths (when
// one is installed), the local backend otherwise.
[[nodiscard]] std::unique_ptr<ShareFolder> MakeShareFolder(const QString& path);

// The network backend's maker; without one, share paths answer
// kNoNetOrBadPath on connection. The SMB backend installs itself.
using ShareFolderMaker = std::function<std::unique_ptr<ShareFolder>(const QString& path)>;
void SetNetworkShareMaker(ShareFolderMaker maker);

}  // namespace kav::platform

#pragma once
// The check folder on a Windows file share, reached with the share's own user
// name and password through libsmbclient, without mounting it. Paths:
// "\\server\share\folder" or "smb://server[:port]/share/folder".
//
// The credentials stay in this object's memory and reach the library only
// through its authentication callback; they are wiped on disconnection.

#include "platform/share_folder.h"

struct _SMBCCTX;

namespace kav::platform {

class SmbShareFolder : public ShareFolder {
public:
    // timeoutMs bounds the connection and each call to the server.
    explicit SmbShareFolder(const QString& path, int timeoutMs = kDefaultTimeoutMs);
    ~SmbShareFolder() override;
    SmbShareFolder(const SmbShareFolder&) = delete;
    SmbShareFolder& operator=(const SmbShareFolder&) = delete;

    QString Path() const override { return m_path; }
    uint32_t Connect(const QString& user, const QString& password) override;
    uint32_t List(std::vector<ShareEntry>& entries) override;
    uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) override;
    uint32_t Remove(const QString& name) override;
    uint32_t Rename(const QString& from, const QString& to) override;
    uint32_t Disconnect() override;

    static constexpr int kDefaultTimeoutMs = 15000;

private:
    static void Authenticate(_SMBCCTX* context, const char* server, const char* share, char* workgroup,
                             int workgroupSize, char* user, int userSize, char* password, int passwordSize);
    QByteArray FileUrl(const QString& name) const;
    void Wipe();

    QString m_path;
    QByteArray m_url;  // "smb://server[:port]/share/folder", percent-encoded
    int m_timeoutMs;
    _SMBCCTX* m_context = nullptr;
    QByteArray m_domain;
    QByteArray m_user;
    QByteArray m_password;
};

// "smb://..." of a share path, each part percent-encoded; empty when the path
// names no server and share.
[[nodiscard]] QByteArray SmbUrlOf(const QString& path);

// The status of an errno of libsmbclient: while connecting (connecting =
// true) a refused, silent or unknown server, a wrong login and a missing
// share; on a file of the folder, a missing file.
[[nodiscard]] uint32_t SmbStatusOfErrno(int error, bool connecting);

// Makes share paths use this backend (the program calls it once at start).
void InstallSmbShareFolder();

}  // namespace kav::platform

#pragma once
// The check folder as a folder of this host: a local folder or a share that
// is already mounted. Connecting only checks that the folder is there.

#include "platform/share_folder.h"

namespace kav::platform {

class LocalShareFolder : public ShareFolder {
public:
    explicit LocalShareFolder(const QString& path);
    QString Path() const override { return m_path; }
    uint32_t Connect(const QString& user, const QString& password) override;
    uint32_t List(std::vector<ShareEntry>& entries) override;
    uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) override;
    uint32_t Remove(const QString& name) override;
    uint32_t Rename(const QString& from, const QString& to) override;
    uint32_t Disconnect() override;

private:
    QString m_path;
    bool m_connected = false;
};

// A share path that no backend can reach: every call answers the status.
class UnreachableShareFolder : public ShareFolder {
public:
    UnreachableShareFolder(const QString& path, uint32_t status) : m_path(path), m_status(status) {}
    QString Path() const override { return m_path; }
    uint32_t Connect(const QString&, const QString&) override { return m_status; }
    uint32_t List(std::vector<ShareEntry>&) override { return m_status; }
    uint32_t Read(const QString&, qint64, QByteArray&) override { return m_status; }
    uint32_t Remove(const QString&) override { return m_status; }
    uint32_t Rename(const QString&, const QString&) override { return m_status; }
    uint32_t Disconnect() override { return share_status::kNotConnected; }

private:
    QString m_path;
    uint32_t m_status;
};

}  // namespace kav::platform

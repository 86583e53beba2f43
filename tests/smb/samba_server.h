#pragma once
// A Samba server of the tests' own: smbd in the foreground as a child
// process on 127.0.0.1 and a free port, with its configuration, its state and
// one share ("check") in a temporary folder, and one user with a password.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kav::test {

class SambaServer {
public:
    SambaServer();
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // False with the reason when smbd could not be started.
    [[nodiscard]] bool Start(QString& reason);
    void Stop();

    int Port() const { return m_port; }
    QString User() const { return m_user; }
    QString Password() const { return QStringLiteral("Kav-pass 7!"); }
    // The share's folder on this host.
    QString ShareDir() const { return m_dir.filePath(QStringLiteral("share")); }
    // "smb://127.0.0.1:PORT/check" + rest.
    QString Url(const QString& rest = {}) const;

private:
    bool WriteConfig(QString& reason);
    bool AddUser(QString& reason);

    QTemporaryDir m_dir;
    QProcess m_smbd;
    QString m_user;
    int m_port = 0;
};

// A loopback port that nothing listens on (at the time of asking).
[[nodiscard]] int FreeLoopbackPort();

}  // namespace kav::test

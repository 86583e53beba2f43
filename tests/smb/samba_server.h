#pragma once
// A Samba server of the tests' own: smbd in the foreground as a child
// process on 127.0.0.1 and a free port, with its configuration, its state and
// one share ("check") in a temporary folder, and one user (the account the
// tests run as, root or not) with a password. smbd ends with the test program
// even when that is killed.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <string>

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
    // Empties the share and makes the folder sub in it; its path on this host.
    QString FreshFolder(const QString& sub);
    // "smb://127.0.0.1:PORT/check" + rest.
    QString Url(const QString& rest = {}) const;
    // "\\127.0.0.1:PORT\check" + rest (rest with "\" delimiters).
    QString UncPath(const QString& rest = {}) const;

private:
    bool WriteConfig(QString& reason);
    bool AddUser(QString& reason);

    QTemporaryDir m_dir;
    QProcess m_smbd;
    QString m_user;
    int m_port = 0;
};

// The server of a test program, started once at its first use; null with the
// reason when it could not start.
SambaServer* SharedSambaServer(QString& reason);
// A suite's start: share paths go to the SMB backend; its end: the backend
// and the shared server go.
void BeginSmbSuite();
void EndSmbSuite();

// The SMB tests run unless KAV_SMB_TESTS=skip: a machine without a usable smbd
// fails them (CI installs Samba), never skips them silently.
[[nodiscard]] bool SmbTestsSkipped();
[[nodiscard]] std::string NoSambaText(const QString& reason);

// In a test's SetUp: server = the shared server, or the test is skipped
// (KAV_SMB_TESTS=skip) or fails with the reason.
#define KAV_USE_SAMBA_SERVER(server)                                             \
    do {                                                                         \
        QString kavSambaReason;                                                  \
        (server) = ::kav::test::SharedSambaServer(kavSambaReason);               \
        if ((server) == nullptr) {                                               \
            if (::kav::test::SmbTestsSkipped()) {                                \
                GTEST_SKIP() << "KAV_SMB_TESTS=skip: " << kavSambaReason.toStdString(); \
            }                                                                    \
            FAIL() << ::kav::test::NoSambaText(kavSambaReason);                  \
        }                                                                        \
    } while (false)

// A loopback port that nothing listens on (at the time of asking).
[[nodiscard]] int FreeLoopbackPort();

// A loopback port that accepts connections (the kernel completes them) but
// never reads or answers: a server that hangs.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

}  // namespace kav::test

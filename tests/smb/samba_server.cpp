#include "tests/smb/samba_server.h"

#include "platform/smb/smb_share_folder.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kav::test {
namespace {

QString Tool(const QString& name)
{
    const QStringList dirs{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")};
    QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, dirs) : found;
}

std::unique_ptr<SambaServer>& Shared()
{
    static std::unique_ptr<SambaServer> server;
    return server;
}

}  // namespace

int FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

SilentListener::SilentListener()
{
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(m_socket, 8) == 0 && getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

SilentListener::~SilentListener()
{
    if (m_socket >= 0) {
        close(m_socket);
    }
}

bool SmbTestsSkipped()
{
    return qEnvironmentVariable("KAV_SMB_TESTS") == QStringLiteral("skip");
}

std::string NoSambaText(const QString& reason)
{
    return "no Samba server for the SMB tests: " + reason.toStdString() +
           " (install samba, or set KAV_SMB_TESTS=skip to skip these tests)";
}

SambaServer* SharedSambaServer(QString& reason)
{
    static QString failure;
    if (!Shared() && failure.isEmpty()) {
        auto server = std::make_unique<SambaServer>();
        if (server->Start(failure)) {
            Shared() = std::move(server);
        } else if (failure.isEmpty()) {
            failure = QStringLiteral("smbd did not start");
        }
    }
    reason = failure;
    return Shared().get();
}

void BeginSmbSuite()
{
    platform::InstallSmbShareFolder();
}

void EndSmbSuite()
{
    Shared().reset();
    platform::SetNetworkShareMaker({});
}

SambaServer::SambaServer()
{
    const passwd* account = getpwuid(getuid());
    m_user = account != nullptr ? QString::fromLocal8Bit(account->pw_name) : QString();
}

SambaServer::~SambaServer()
{
    Stop();
}

QString SambaServer::FreshFolder(const QString& sub)
{
    QDir share(ShareDir());
    share.removeRecursively();
    share.mkpath(sub);
    return share.filePath(sub);
}

QString SambaServer::Url(const QString& rest) const
{
    return QStringLiteral("smb://127.0.0.1:%1/check%2").arg(m_port).arg(rest);
}

QString SambaServer::UncPath(const QString& rest) const
{
    return QStringLiteral("\\\\127.0.0.1:%1\\check%2").arg(m_port).arg(rest);
}

bool SambaServer::WriteConfig(QString& reason)
{
    const QString root = m_dir.path();
    for (const char* sub : {"share", "private", "lock", "state", "cache", "pid", "ncalrpc", "log"}) {
        QDir(root).mkpath(QString::fromLatin1(sub));
    }
    QFile::setPermissions(root + "/private", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(root + "/smb.conf");
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reason = "cannot write " + conf.fileName();
        return false;
    }
    // Everything smbd keeps lives in the temporary folder, so that it runs
    // as root and as an ordinary user alike.
    const QString text = QStringLiteral(
                             "[global]\n"
                             "netbios name = KAVCHECK\n"
                             "workgroup = WORKGROUP\n"
                             "server role = standalone server\n"
                             "security = user\n"
                             "map to guest = Never\n"
                             "passdb backend = tdbsam:%1/private/passdb.tdb\n"
                             "private dir = %1/private\n"
                             "lock directory = %1/lock\n"
                             "state directory = %1/state\n"
                             "cache directory = %1/cache\n"
                             "pid directory = %1/pid\n"
                             "ncalrpc dir = %1/ncalrpc\n"
                             "log file = %1/log/log.%m\n"
                             "interfaces = 127.0.0.1\n"
                             "bind interfaces only = yes\n"
                             "smb ports = %2\n"
                             "disable netbios = yes\n"
                             "server min protocol = SMB2\n"
                             "load printers = no\n"
                             "printing = bsd\n"
                             "printcap name = /dev/null\n"
                             "disable spoolss = yes\n"
                             "[check]\n"
                             "path = %1/share\n"
                             "read only = no\n"
                             "valid users = %3\n")
                             .arg(root)
                             .arg(m_port)
                             .arg(m_user);
    conf.write(text.toUtf8());
    return true;
}

bool SambaServer::AddUser(QString& reason)
{
    // pdbedit writes the private passdb as any user (smbpasswd -a wants
    // root); the password goes in on stdin, twice, as it asks for it.
    QProcess add;
    add.setProcessChannelMode(QProcess::MergedChannels);
    add.start(Tool("pdbedit"), {"-s", m_dir.filePath("smb.conf"), "-a", "-t", "-u", m_user});
    if (!add.waitForStarted(10000)) {
        reason = "pdbedit does not start";
        return false;
    }
    const QByteArray line = Password().toUtf8() + '\n';
    add.write(line + line);
    add.closeWriteChannel();
    if (!add.waitForFinished(30000) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0) {
        reason = "pdbedit -a failed: " + QString::fromLocal8Bit(add.readAll());
        return false;
    }
    return true;
}

bool SambaServer::Start(QString& reason)
{
    const QString smbd = Tool("smbd");
    if (smbd.isEmpty() || Tool("pdbedit").isEmpty()) {
        reason = "smbd or pdbedit is not installed (package samba)";
        return false;
    }
    if (!m_dir.isValid() || m_user.isEmpty()) {
        reason = "no temporary folder or no user name";
        return false;
    }
    m_port = FreeLoopbackPort();
    if (m_port == 0 || !WriteConfig(reason) || !AddUser(reason)) {
        return false;
    }
    // Its output goes to a file: a pipe nobody reads would stop it once full.
    const QString output = m_dir.filePath("log/smbd.out");
    m_smbd.setProcessChannelMode(QProcess::MergedChannels);
    m_smbd.setStandardOutputFile(output);
    // smbd gets a process group of its own (at its end it signals its whole
    // group, which must not be the test program's) and goes with the test
    // program, also when that is killed.
    m_smbd.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_smbd.start(smbd, {"-F", "--no-process-group", "--debug-stdout", "-d", "1", "-s", m_dir.filePath("smb.conf")});
    if (!m_smbd.waitForStarted(10000)) {
        reason = "smbd does not start: " + m_smbd.errorString();
        return false;
    }
    for (int i = 0; i < 300; ++i) {
        if (m_smbd.state() != QProcess::Running) {
            m_smbd.waitForFinished(1000);
            reason = "smbd ended: " + QString::fromLocal8Bit(ReadAll(output));
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (probe.waitForConnected(200)) {
            return true;
        }
        QThread::msleep(50);
    }
    reason = "smbd does not listen: " + QString::fromLocal8Bit(ReadAll(output));
    Stop();
    return false;
}

void SambaServer::Stop()
{
    // Only this server's own smbd, by its process.
    if (m_smbd.state() != QProcess::NotRunning) {
        m_smbd.terminate();
        if (!m_smbd.waitForFinished(10000)) {
            m_smbd.kill();
            m_smbd.waitForFinished(5000);
        }
    }
}

}  // namespace kav::test

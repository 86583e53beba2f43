#include "tests/smb/samba_server.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace kav::test {
namespace {

QString Tool(const QString& name)
{
    const QStringList dirs{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")};
    QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, dirs) : found;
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

SambaServer::SambaServer()
{
    const passwd* account = getpwuid(getuid());
    m_user = account != nullptr ? QString::fromLocal8Bit(account->pw_name) : QString();
}

SambaServer::~SambaServer()
{
    Stop();
}

QString SambaServer::Url(const QString& rest) const
{
    return QStringLiteral("smb://127.0.0.1:%1/check%2").arg(m_port).arg(rest);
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
    // The password goes in on stdin, twice, as smbpasswd asks for it.
    QProcess add;
    add.start(Tool("smbpasswd"),
              {"-c", m_dir.filePath("smb.conf"), "-a", "-s", m_user});
    if (!add.waitForStarted(10000)) {
        reason = "smbpasswd does not start";
        return false;
    }
    const QByteArray line = Password().toUtf8() + '\n';
    add.write(line + line);
    add.closeWriteChannel();
    if (!add.waitForFinished(30000) || add.exitCode() != 0) {
        reason = "smbpasswd -a failed: " + QString::fromLocal8Bit(add.readAllStandardError() + add.readAllStandardOutput());
        return false;
    }
    return true;
}

bool SambaServer::Start(QString& reason)
{
    const QString smbd = Tool("smbd");
    if (smbd.isEmpty() || Tool("smbpasswd").isEmpty()) {
        reason = "smbd or smbpasswd is not installed";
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
    m_smbd.setProcessChannelMode(QProcess::MergedChannels);
    m_smbd.start(smbd, {"-F", "--no-process-group", "--debug-stdout", "-d", "1", "-s", m_dir.filePath("smb.conf")});
    if (!m_smbd.waitForStarted(10000)) {
        reason = "smbd does not start: " + m_smbd.errorString();
        return false;
    }
    for (int i = 0; i < 300; ++i) {
        if (m_smbd.state() != QProcess::Running) {
            m_smbd.waitForFinished(1000);
            reason = "smbd ended: " + QString::fromLocal8Bit(m_smbd.readAll());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (probe.waitForConnected(200)) {
            return true;
        }
        QThread::msleep(50);
    }
    reason = "smbd does not listen: " + QString::fromLocal8Bit(m_smbd.readAll());
    Stop();
    return false;
}

void SambaServer::Stop()
{
    if (m_smbd.state() != QProcess::NotRunning) {
        m_smbd.terminate();
        if (!m_smbd.waitForFinished(10000)) {
            m_smbd.kill();
            m_smbd.waitForFinished(5000);
        }
    }
}

}  // namespace kav::test

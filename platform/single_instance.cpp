#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/named_mutex.h"

namespace kav::platform {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

}  // namespace

QString SingleInstance::ServerName(const QString& windowClass)
{
    return RuntimeDir() + u'/' + windowClass;
}

SingleInstance::SingleInstance(const QString& windowClass, std::function<void()> activate)
    : m_windowClass(windowClass), m_activate(std::move(activate))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen(QString* error)
{
    const QString name = ServerName(m_windowClass);
    // Listening would replace the socket of a live instance: ask first.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
        if (error) {
            *error = QStringLiteral("%1: another instance is listening").arg(name);
        }
        return false;
    }
    QLocalServer::removeServer(name);  // left by an instance that ended without closing it
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        if (error) {
            *error = m_server->errorString();
        }
        m_server.reset();
        return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // One short message per connection; anything else is dropped.
                if (socket->bytesAvailable() < kActivate.size()) {
                    return;
                }
                const bool ok = socket->read(kActivate.size()) == kActivate;
                socket->disconnectFromServer();
                if (ok && m_activate) {
                    m_activate();
                }
            });
        }
    });
    return true;
}

bool SingleInstance::ActivateRunning(const QString& windowClass, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName(windowClass));
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

}  // namespace kav::platform

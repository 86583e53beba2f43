#pragma once
// Single-instance activation: the first instance of a program listens on a
// local socket named after its main window class (in RuntimeDir()); a second
// start sends one message to it and ends, and the first brings its window
// forward through the callback it was given.

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace kav::platform {

class SingleInstance {
public:
    SingleInstance(const QString& windowClass, std::function<void()> activate);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts listening (needs a running Qt event loop to answer). Fails when
    // another live instance listens already; a socket left by a crashed
    // instance is replaced.
    [[nodiscard]] bool Listen(QString* error = nullptr);

    // Sent by a second start: true when the first instance received the message.
    [[nodiscard]] static bool ActivateRunning(const QString& windowClass, int timeoutMs = 3000);

    static QString ServerName(const QString& windowClass);

private:
    QString m_windowClass;
    std::function<void()> m_activate;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace kav::platform

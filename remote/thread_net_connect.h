#pragma once
// The connection to the check folder's share, made on a worker thread while
// the GUI thread keeps the window alive, and its disconnection; the texts of
// the platform's status codes.

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/share_folder.h"

namespace kav {

// Connects the folder with the credentials. The thread owns a share of the
// folder, so a connection that outlives the caller's wait ends safely; it
// deletes itself when its body has returned.
class TThreadNetConnect : public QThread {
public:
    // What the thread hands back: its status once `done` is set.
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<uint32_t> status{0};
    };

    TThreadNetConnect(std::shared_ptr<platform::ShareFolder> folder, const QString& user, const QString& password,
                      std::shared_ptr<Outcome> outcome);
    ~TThreadNetConnect() override;

protected:
    void run() override;

private:
    std::shared_ptr<platform::ShareFolder> m_folder;
    QString m_user;
    QString m_password;
    std::shared_ptr<Outcome> m_outcome;
};

// How long the GUI thread waits for the connection before giving up.
inline constexpr std::chrono::milliseconds kConnectTimeout{30000};

// Runs the connection on the worker thread; meanwhile pumps messages with the
// hourglass. 0 connected; 9 when it failed or did not end within the timeout
// (the error box has been shown with the path as given).
[[nodiscard]] int ConnectCheckFolder(const std::shared_ptr<platform::ShareFolder>& folder, const QString& user,
                                     const QString& password, const QString& shownPath,
                                     std::chrono::milliseconds timeout = kConnectTimeout);
// Ends the connection; a failure is shown and changes nothing else.
void DisconnectCheckFolder(platform::ShareFolder& folder, const QString& shownPath);

// The message of a status code: its text, the path, a line break and
// "[Status = code]".
[[nodiscard]] QString NetErrorText(uint32_t code, bool connect, const QString& path);

}  // namespace kav

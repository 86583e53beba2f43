#pragma once
// A FIFO for the tests of files that must never be waited for, with a guard:
// should the code under test block opening or reading it, the guard lets it
// go on after a while (a writer opens and closes the FIFO, again and again)
// and says so, so that a regression fails its test instead of hanging.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kav::test {

class FifoGuard {
public:
    explicit FifoGuard(const QString& path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this, patience] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, patience, [this] { return m_stop; })) {
                return;
            }
            while (!m_stop) {
                // Only a reader waiting on the FIFO lets a writer open it without blocking.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
                m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
            }
        });
    }
    ~FifoGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    [[nodiscard]] bool Made() const { return m_made; }
    // The code under test waited on the FIFO and had to be let go.
    [[nodiscard]] bool Released() const { return m_released; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_released{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace kav::test

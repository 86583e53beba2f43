#pragma once
// Ends the test program with a message when a test has not finished within
// its limit: a call that hangs (a network call, a query that never ends) must
// fail the run, never stall it. Children of the program (smbd) end with it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kav::test {

class HangGuard {
public:
    HangGuard(std::chrono::seconds limit, std::string what);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watch;
};

}  // namespace kav::test

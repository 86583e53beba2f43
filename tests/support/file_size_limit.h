#pragma once
// A full disk without root or a small file system: writes past a number of
// bytes of any file of this process fail (EFBIG, SIGXFSZ ignored), as writes
// to a full file system fail with ENOSPC. Set in this process, not in a
// forked child: a child of a threaded Qt program cannot safely go on running
// it. Nothing may write past the limit meanwhile that the test needs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace kav::test {

// Files may grow to a limit for the life of the object; a write past it
// fails (EFBIG) instead of raising the signal.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

// Runs step with the limit set; its result.
inline bool WithFileSizeLimit(rlim_t limit, const std::function<bool()>& step)
{
    const ScopedFileSizeLimit scope(limit);
    EXPECT_TRUE(scope.Set());
    return step();
}

// Lifts the limit again inside a step, for a step whose rest should fit.
inline void LiftFileSizeLimit()
{
    rlimit bound{};
    ::getrlimit(RLIMIT_FSIZE, &bound);
    bound.rlim_cur = bound.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &bound);
}

}  // namespace kav::test
